#include "app/Texts.hpp"

#include "localisation/GTXTStorageLoc.hpp"

namespace glintway {

std::string Texts::get(const std::string& id) {
    if (const GTXTStorageLoc* loc = GTXTStorageLoc::Instance) {
        return loc->Get(id, {});
    }
    return id;
}

} // namespace glintway
