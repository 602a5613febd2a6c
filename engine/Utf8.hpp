#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// UTF-8 text, read by one rule wherever the game takes text in (typed names,
// labels, the text layout, text tables): what is not well-formed UTF-8 reads
// as U+FFFD. A byte that cannot begin a character (a continuation byte
// 80-BF out of place, or F8-FF) is one U+FFFD; a character that begins but
// breaks off (cut short, overlong, a surrogate, past U+10FFFF) is one U+FFFD
// together with the continuation bytes that follow its first byte. That is
// utfcpp's replace_invalid, which does the work. Every function below that
// returns text returns valid UTF-8.
class Utf8 {
public:
    static constexpr char32_t kReplacement = U'\uFFFD';

    // Well-formed UTF-8 through and through (no repair would change it).
    [[nodiscard]] static bool valid(std::string_view text) noexcept;
    // The text with every invalid part replaced as above.
    [[nodiscard]] static std::string repaired(std::string_view text);

    [[nodiscard]] static std::u32string decode(std::string_view text);
    // A value that is no character (a surrogate, past U+10FFFF) is written as U+FFFD.
    [[nodiscard]] static std::string encode(std::u32string_view codes);
    static void append(std::string& out, char32_t code);

    // Characters of the text, as decode() reads them.
    [[nodiscard]] static std::size_t length(std::string_view text);
    // The first `characters` characters of the repaired text, never half of one.
    [[nodiscard]] static std::string prefix(std::string_view text, std::size_t characters);
    // The repaired text without its last character.
    [[nodiscard]] static std::string withoutLast(std::string_view text);
};

} // namespace engine
