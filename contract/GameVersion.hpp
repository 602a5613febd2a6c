#pragma once

#include <string_view>

namespace glintway {

// The version of this build (the project's version in CMakeLists.txt, set in
// one place): run records carry it, `--version` shows it, and the server
// replays only the versions whose rules it has.
class GameVersion {
public:
    [[nodiscard]] static std::string_view current() noexcept;
};

} // namespace glintway
