/*
 * Holds a colour as four floats and works on it channel by channel, in constant expressions too.
 * Alpha takes part in the arithmetic like the other channels. Nothing is clamped, so a result can
 * leave 0..1 until the caller brings it back.
 */
#pragma once

#include <cstdint>

namespace engine {

// RGBA with float channels, 0..1 unless a caller says otherwise.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() noexcept = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f) noexcept
        : r(red), g(green), b(blue), a(alpha) {}

    // From 8-bit channels, as content is often written.
    [[nodiscard]] static constexpr Color fromBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                   std::uint8_t alpha = 255) noexcept {
        // Dividing by 255 rather than 256 makes a full byte exactly 1.
        return {static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                static_cast<float>(blue) / 255.0f, static_cast<float>(alpha) / 255.0f};
    }

    [[nodiscard]] constexpr Color withAlpha(float alpha) const noexcept { return {r, g, b, alpha}; }

    // Two opaque colours add up to an alpha of 2, not 1.
    friend constexpr Color operator+(Color x, Color y) noexcept {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend constexpr Color operator-(Color x, Color y) noexcept {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    friend constexpr Color operator*(Color x, float k) noexcept {
        return {x.r * k, x.g * k, x.b * k, x.a * k};
    }
    friend constexpr bool operator==(Color x, Color y) noexcept = default;

    // Only declared here, because Color is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const Color white;
    static const Color black;
    static const Color clear;
};

inline constexpr Color Color::white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::clear{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace engine
