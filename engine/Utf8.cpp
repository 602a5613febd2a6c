/*
 * Repairs malformed UTF-8 first, then walks it with utfcpp's unchecked calls, which test neither
 * format nor bounds. length, prefix, withoutLast and the non-ASCII path of decode get their valid
 * text through withValid. In the other direction, encode relies on append to replace codes that
 * have no encoding.
 */
#include "engine/Utf8.hpp"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace engine {

namespace {

bool isCharacter(char32_t code) {
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// Calls `use` with the text itself when it is valid, else with its repair,
// so valid text (nearly all of it) is not copied.
template <class Use>
auto withValid(std::string_view text, Use&& use) {
    if (utf8::is_valid(text.begin(), text.end())) {
        return use(text);
    }
    // The repair lives only until this function returns, so `use` must return a value of its own,
    // not a view.
    const std::string fixed = Utf8::repaired(text);
    return use(std::string_view(fixed));
}

} // namespace

bool Utf8::valid(std::string_view text) noexcept {
    return utf8::is_valid(text.begin(), text.end());
}

std::string Utf8::repaired(std::string_view text) {
    std::string out;
    // A first guess, not a limit: one stray byte 80 grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(out), kReplacement);
    return out;
}

std::u32string Utf8::decode(std::string_view text) {
    // Most labels are ASCII: each byte is its character.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::u32string(text.begin(), text.end());
    }
    return withValid(text, [](std::string_view v) {
        // No more characters than bytes: written in place, then cut to size.
        std::u32string out(v.size(), U'\0');
        // The bytes C3 A9 give two slots, one character written, and a cut to length 1.
        const auto end = utf8::unchecked::utf8to32(v.begin(), v.end(), out.begin());
        out.resize(static_cast<std::size_t>(end - out.begin()));
        return out;
    });
}

void Utf8::append(std::string& out, char32_t code) {
    utf8::unchecked::append(isCharacter(code) ? code : kReplacement, std::back_inserter(out));
}

std::string Utf8::encode(std::u32string_view codes) {
    std::string out;
    out.reserve(codes.size());
    for (char32_t c : codes) {
        append(out, c);
    }
    return out;
}

std::size_t Utf8::length(std::string_view text) {
    return withValid(text, [](std::string_view v) {
        return static_cast<std::size_t>(utf8::unchecked::distance(v.begin(), v.end()));
    });
}

std::string Utf8::prefix(std::string_view text, std::size_t characters) {
    return withValid(text, [characters](std::string_view v) {
        auto it = v.begin();
        for (std::size_t n = 0; n < characters && it != v.end(); ++n) {
            // Steps by the length the first byte announces; on valid text that lands exactly on a
            // boundary or the end. A count past the end returns the whole text.
            utf8::unchecked::next(it);
        }
        return std::string(v.begin(), it);
    });
}

std::string Utf8::withoutLast(std::string_view text) {
    return withValid(text, [](std::string_view v) {
        if (v.empty()) {
            return std::string();
        }
        auto it = v.end();
        // Walks back over continuation bytes to a first byte, so 61 C3 A9 leaves 61. On empty text
        // it would read before the start.
        utf8::unchecked::prior(it);
        return std::string(v.begin(), it);
    });
}

} // namespace engine
