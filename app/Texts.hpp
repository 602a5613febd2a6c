#pragma once

#include <string>

namespace glintway {

// The localised text of an id for labels the scene changes while it runs
// (toggles, messages); the id itself while no table is loaded.
class Texts {
public:
    [[nodiscard]] static std::string get(const std::string& id);
};

} // namespace glintway
