/*
 * Numbers the platforms from 0 in order; inserting one shifts later values.
 */
#pragma once

#include <cstdint>

namespace engine {

enum class RuntimePlatform : std::int32_t {
    LinuxPlayer,
    WindowsPlayer,
    OSXPlayer,
    Android,
    IPhonePlayer,
    WP8Player,
    WebGL
};

} // namespace engine
