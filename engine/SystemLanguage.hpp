#pragma once

#include <cstdint>

namespace engine {

// The device language as the engine reports it. Plain `Chinese` is a Chinese
// locale that says neither simplified nor traditional.
enum class SystemLanguage : std::int32_t {
    Unknown,
    English,
    Chinese,
    ChineseSimplified,
    ChineseTraditional,
    Japanese,
    Korean,
    French,
    German,
    Russian,
    Arabic,
    Spanish,
    Portuguese,
    Italian,
    Dutch,
    Polish,
    Turkish,
    Other
};

} // namespace engine
