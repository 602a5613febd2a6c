#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glintway {

// The localised text of an id for labels the scene changes while it runs
// (toggles, messages); the id itself while no table is loaded.
class Texts {
public:
    [[nodiscard]] static std::string get(const std::string& id);
    // The text with "{0}", "{1}" ... filled in; a text whose placeholders do
    // not fit is logged and shown as it is rather than thrown.
    [[nodiscard]] static std::string format(const std::string& id, const std::vector<std::string>& args);
    // A text about `count` of something, in the plural form its language
    // gives that count: "ID_one" for one where the language has a singular
    // (English), "ID" otherwise. The count is argument 0, then `more`.
    [[nodiscard]] static std::string count(const std::string& id, std::int64_t count,
                                           const std::vector<std::string>& more = {});
    // The player's name as shown: the default name in the player's language.
    [[nodiscard]] static std::string playerName(const std::string& name);
};

} // namespace glintway
