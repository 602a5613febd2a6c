/*
 * Looks texts up in the shared GTXTStorageLoc instance and falls back to the bare id while there
 * is none.
 */
#include "app/Texts.hpp"

#include "engine/Log.hpp"
#include "localisation/GTXTStorageLoc.hpp"

#include <exception>

namespace glintway {

std::string Texts::get(const std::string& id) {
    if (const GTXTStorageLoc* loc = GTXTStorageLoc::Instance) {
        return loc->Get(id, {});
    }
    return id;
}

std::string Texts::format(const std::string& id, const std::vector<std::string>& args) {
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    if (loc == nullptr) {
        // The arguments are dropped here, so a caller without a table sees the id and none of its
        // values.
        return id;
    }
    try {
        return loc->Get(id, args);
    } catch (const std::exception& e) {
        engine::logError("Texts: \"" + id + "\" does not take its arguments: " + e.what());
        return loc->Get(id);
    }
}

} // namespace glintway
