/*
 * Reads option text as a bounded number, a pair of whole numbers or a list; number and size throw
 * std::invalid_argument on bad text, while list refuses nothing.
 */
#include "cli/OptionValue.hpp"

namespace glintway::cli {

double OptionValue::number(const std::string& flag, const std::string& text, double min, double max) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Empty text needs its own test, since used is 0 after a failed read and would equal its size.
    // The range test is negated so that NaN, which stod can read, fails it.
    if (text.empty() || used != text.size() || !(v >= min && v <= max)) {
        throw std::invalid_argument(
            fmt::format("{} takes a number from {} to {}, not '{}'", flag, min, max, text));
    }
    return v;
}

std::pair<int, int> OptionValue::size(const std::string& flag, const std::string& text, int min) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        throw std::invalid_argument(fmt::format("{} takes WIDTHxHEIGHT, not '{}'", flag, text));
    }
    // The split is at the first x, so "640x480x2" leaves "480x2" as the height, which atLeast
    // refuses.
    return {atLeast<int>(flag, text.substr(0, x), min), atLeast<int>(flag, text.substr(x + 1), min)};
}

std::vector<std::string> OptionValue::list(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // For "a," start reaches 2, the size; the empty last item is read and dropped.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

} // namespace glintway::cli
