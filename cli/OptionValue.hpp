#pragma once

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace glintway::cli {

// Values of options, read whole or refused with a message that names the
// option and repeats what was typed.
class OptionValue {
public:
    // A whole number of at least `min`: "--frames needs a whole number of at
    // least 1, not '0'".
    template <class T>
    [[nodiscard]] static T atLeast(const std::string& flag, const std::string& text, T min) {
        const std::optional<T> v = whole<T>(text);
        if (!v || *v < min) {
            throw std::invalid_argument(
                fmt::format("{} needs a whole number of at least {}, not '{}'", flag, min, text));
        }
        return *v;
    }

    // A whole number in min..max: "--port takes a whole number from 0 to
    // 65535, not '70000'".
    template <class T>
    [[nodiscard]] static T within(const std::string& flag, const std::string& text, T min, T max) {
        const std::optional<T> v = whole<T>(text);
        if (!v || *v < min || *v > max) {
            throw std::invalid_argument(
                fmt::format("{} takes a whole number from {} to {}, not '{}'", flag, min, max, text));
        }
        return *v;
    }

    // "N" or "N-M" (M at least N), N at least `min`; the second is unset for "N".
    template <class T>
    [[nodiscard]] static std::pair<T, std::optional<T>> range(const std::string& flag,
                                                              const std::string& text, T min) {
        const auto dash = text.find('-');
        if (dash == std::string::npos || dash == 0) {
            return {atLeast<T>(flag, text, min), std::nullopt};
        }
        const T low = atLeast<T>(flag, text.substr(0, dash), min);
        return {low, atLeast<T>(flag, text.substr(dash + 1), low)};
    }

    // A number in min..max: "--verify-cpu-seconds takes a number from 0.01 to 3600, not 'x'".
    [[nodiscard]] static double number(const std::string& flag, const std::string& text, double min,
                                       double max);

    // "WIDTHxHEIGHT", each at least `min`.
    [[nodiscard]] static std::pair<int, int> size(const std::string& flag, const std::string& text, int min);

    // Comma-separated items, empty ones dropped: "a,,b" is a and b.
    [[nodiscard]] static std::vector<std::string> list(const std::string& text);

private:
    template <class T>
    [[nodiscard]] static std::optional<T> whole(const std::string& text) {
        T v{};
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        if (text.empty() || ec != std::errc() || ptr != end) {
            return std::nullopt;
        }
        return v;
    }
};

} // namespace glintway::cli
