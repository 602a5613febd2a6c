#include "server/PlayerName.hpp"

#include <utf8cpp/utf8.h>

#include <fmt/format.h>

namespace glintway::server {

namespace {

bool invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0, DEL, C1
           || c == 0xad                         // soft hyphen
           || (c >= 0x200b && c <= 0x200f)      // zero widths, direction marks
           || (c >= 0x2028 && c <= 0x202e)      // line and paragraph separators, embeddings
           || (c >= 0x2060 && c <= 0x206f)      // word joiner, isolates
           || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xfdd0 && c <= 0xfdef) ||
           (c & 0xfffe) == 0xfffe || (c >= 0xe0000 && c <= 0xe007f);
}

bool allowedAscii(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '.';
}

} // namespace

std::optional<std::string> PlayerName::check(std::string_view raw, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<std::string> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    if (!utf8::is_valid(raw.begin(), raw.end())) {
        return refuse("the name is not valid UTF-8");
    }
    const auto first = raw.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return refuse("the name is empty");
    }
    const std::string_view name = raw.substr(first, raw.find_last_not_of(' ') - first + 1);
    std::size_t count = 0;
    for (auto it = name.begin(); it != name.end();) {
        const auto c = static_cast<char32_t>(utf8::next(it, name.end()));
        ++count;
        if (invisible(c)) {
            return refuse(
                fmt::format("character {} of the name is a control or formatting character", count));
        }
        if (c < 0x80 && !allowedAscii(c)) {
            return refuse(
                fmt::format("character {} of the name ('{}') is not allowed: use letters, digits, space, "
                            "'-', '_' or '.'",
                            count, static_cast<char>(c)));
        }
    }
    if (count > kMaxCharacters) {
        return refuse(
            fmt::format("the name has {} characters, at most {} are allowed", count, kMaxCharacters));
    }
    return std::string(name);
}

} // namespace glintway::server
