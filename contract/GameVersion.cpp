/*
 * Hands out the version text that the build sets as GLINTWAY_VERSION.
 */
#include "contract/GameVersion.hpp"

#ifndef GLINTWAY_VERSION
#error "GLINTWAY_VERSION is set by contract/CMakeLists.txt"
#endif

namespace glintway {

std::string_view GameVersion::current() noexcept {
    return GLINTWAY_VERSION;
}

} // namespace glintway
