/*
 * Fetches localised texts from the one GTXTStorageLoc instance and gives back the bare id while
 * there is none. count() chooses between the singular and the plain id, then goes through
 * format(), so its texts share the same handling of arguments that do not fit.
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
        return id;
    }
    try {
        return loc->Get(id, args);
    } catch (const std::exception& e) {
        engine::logError("Texts: \"" + id + "\" does not take its arguments: " + e.what());
        // Looked up again without arguments, which leaves the placeholders visible in the text.
        return loc->Get(id);
    }
}

std::string Texts::count(const std::string& id, std::int64_t count, const std::vector<std::string>& more) {
    // count(id, 3, {"a"}) passes {"3", "a"}, so "{0}" is the count and "{1}" is the first extra.
    std::vector<std::string> args{std::to_string(count)};
    args.insert(args.end(), more.begin(), more.end());
    // Chinese has one form for every count.
    const bool singular = GTXTStorageLoc::GetLanguage() == GTXTStorageLoc::ELanguage::en && count == 1;
    const GTXTStorageLoc* loc = GTXTStorageLoc::Instance;
    // The singular entry is optional: a table without it shows the plain id's text for a count of
    // one as well.
    if (singular && loc != nullptr && loc->mDataDic.contains(id + "_one")) {
        return format(id + "_one", args);
    }
    return format(id, args);
}

std::string Texts::playerName(const std::string& name) {
    return name == "Player" ? get("player") : name;
}

} // namespace glintway
