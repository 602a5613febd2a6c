#pragma once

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
};

} // namespace glintway
