// engine::Utf8 on any bytes: every reading follows the one documented rule
// (checked against a reading of the rule written out byte by byte here), and
// what the functions return is valid UTF-8 that agrees with that reading.

#include "engine/Utf8.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using engine::Utf8;

// Aborts rather than returns, so the fuzzer counts the broken rule as a crash and keeps the input.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "utf8 invariant broken: %s\n", what);
        std::abort();
    }
}

bool continuation(unsigned char b) {
    return (b & 0xC0u) == 0x80u;
}

// The rule as Utf8.hpp states it.
std::u32string byTheRule(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // Stays 0 for a lone continuation byte (0x80 to 0xBF) and for 0xF8 to 0xFF, which begin
        // nothing.
        std::size_t n = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            n = 1;
            code = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            n = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            n = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            n = 4;
            code = lead & 0x07u;
        }
        if (n == 0) { // cannot begin a character
            out.push_back(Utf8::kReplacement);
            ++i;
            continue;
        }
        // Tested before the loop reads s[i + k], so a sequence cut short by the end of the text is
        // never read past it. For E2 82 AC the code grows 0x2, 0x82, 0x20AC.
        bool whole = i + n <= s.size();
        for (std::size_t k = 1; whole && k < n; ++k) {
            whole = continuation(static_cast<unsigned char>(s[i + k]));
            code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        }
        // Least code for each length, indexed by n, which refuses overlong forms: C0 80 gives code
        // 0, below 0x80, and becomes one replacement.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (whole && code >= kLeast[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            out.push_back(code);
            i += n;
            continue;
        }
        // E2 82 41 gives one replacement and then 'A', while 80 80, having no lead byte, gives
        // two.
        out.push_back(Utf8::kReplacement); // broken off: with the continuation bytes after its first
        ++i;
        while (i < s.size() && continuation(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u32string codes = Utf8::decode(text);
    check(codes == byTheRule(text), "decode follows the rule");

    const std::string repaired = Utf8::repaired(text);
    check(Utf8::valid(repaired), "the repair is valid");
    check(Utf8::repaired(repaired) == repaired, "a repair changes nothing more");
    check(Utf8::valid(text) == (repaired == text), "valid text is its own repair");
    check(Utf8::encode(codes) == repaired, "the repair encodes the reading");
    check(Utf8::decode(repaired) == codes, "the repair reads the same");
    check(Utf8::length(text) == codes.size(), "length counts the reading");

    // Runs from 0 to one past the character count: three characters give 0 to 4, and a request for
    // 4 must yield 3. Empty input has no data[0] to read.
    const std::size_t n = size == 0 ? 0 : data[0] % (codes.size() + 2);
    const std::string head = Utf8::prefix(text, n);
    // Compared with the repair, not the input, whose broken bytes a valid prefix cannot contain.
    check(Utf8::valid(head) && repaired.starts_with(head), "a prefix is the start of the repair");
    check(Utf8::length(head) == std::min(n, codes.size()), "a prefix has its characters");

    const std::string rest = Utf8::withoutLast(text);
    // Empty is handled first because size() - 1 would wrap around.
    check(codes.empty() ? rest.empty() : Utf8::decode(rest) == codes.substr(0, codes.size() - 1),
          "without the last character");
    return 0;
}
