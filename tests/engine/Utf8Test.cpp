/*
 * Fixes how text is decoded, measured, cut and repaired when its bytes are not valid UTF-8. One
 * table pairs byte strings with the characters they read as, and a single loop holds five
 * functions to it, so they cannot drift apart. The other tests cover encoding and cutting at whole
 * characters.
 */
#include "engine/Utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

struct Reading {
    const char* name;
    // Some literals are split because a hex escape swallows following hex digits: "\x80b" would be
    // one escape. A zero byte would end the string early.
    std::string bytes;
    // A broken lead takes the continuation bytes after it along as one U+FFFD, so C0 AF AF AF
    // gives one. F8 begins nothing, so its five bytes give five.
    std::u32string characters; // as decode() reads them; repaired() is their encoding
};

// The one rule for text that is no UTF-8, case by case.
const std::vector<Reading> kReadings{
    {"empty", "", U""},
    {"ascii", "Glintway 7", U"Glintway 7"},
    {"two three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"\u00E9\u4E2D\U0001F600"},
    {"the last character", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
    {"a stray continuation byte",
     "a\x80"
     "b",
     U"a\uFFFDb"},
    {"each stray byte is one", "\x80\xBF", U"\uFFFD\uFFFD"},
    {"bytes that begin nothing",
     "\xFF\xFE"
     "a",
     U"\uFFFD\uFFFDa"},
    {"a five-byte form is its bytes", "\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"cut short at the end", "a\xE4\xB8", U"a\uFFFD"},
    {"cut short before a letter",
     "\xF0\x9F"
     "ab",
     U"\uFFFDab"},
    {"cut short before a character", "\xE4\xC3\xA9", U"\uFFFD\u00E9"},
    {"overlong slash",
     "\xC0\xAF"
     "x",
     U"\uFFFDx"},
    {"overlong nul", "\xC0\x80", U"\uFFFD"},
    {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD"},
    {"a surrogate",
     "\xED\xA0\x80"
     "z",
     U"\uFFFDz"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD"},
    {"a lead F5 begins a character past U+10FFFF", "\xF5\x80\x80\x80", U"\uFFFD"},
    {"continuation bytes after a broken one go with it",
     "\xC0\xAF\xAF\xAF"
     "k",
     U"\uFFFDk"},
    {"after a whole one they are stray", "\xC3\xA9\xA9", U"\u00E9\uFFFD"},
};

TEST(Utf8Test, InvalidTextReadsAsReplacementCharactersByOneRule) {
    for (const Reading& r : kReadings) {
        const std::string repaired = Utf8::encode(r.characters);
        EXPECT_EQ(Utf8::decode(r.bytes), r.characters) << r.name;
        EXPECT_EQ(Utf8::repaired(r.bytes), repaired) << r.name;
        // Text is valid exactly when repairing changes nothing.
        EXPECT_EQ(Utf8::valid(r.bytes), repaired == r.bytes) << r.name;
        EXPECT_TRUE(Utf8::valid(repaired)) << r.name;
        EXPECT_EQ(Utf8::length(r.bytes), r.characters.size()) << r.name;
    }
}

TEST(Utf8Test, EncodingWritesEveryCharacterAndReplacesWhatIsNone) {
    EXPECT_EQ(Utf8::encode(U"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // Both ends of the surrogate range and two values past U+10FFFF; each becomes the three bytes
    // EF BF BD.
    const std::u32string notCharacters{0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF};
    EXPECT_EQ(Utf8::encode(notCharacters), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    std::string out = "x";
    // Adds to what is there: FC splits into 11 and 111100, giving C3 BC.
    Utf8::append(out, U'\u00FC');
    EXPECT_EQ(out, "x\xC3\xBC");
}

TEST(Utf8Test, PrefixesCountCharactersAndNeverCutOneInHalf) {
    struct Cut {
        std::string text;
        std::size_t characters;
        std::string prefix;
    };
    const std::vector<Cut> cuts{
        {"h\xC3\xA9llo", 3, "h\xC3\xA9l"},
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
        {"\xE9\x97\xAA\xF0\x9F\x98\x80", 1, "\xE9\x97\xAA"},
        {"abc", 0, ""},
        {"abc", 9, "abc"},
        {"\xFF"
         "ab",
         2,
         "\xEF\xBF\xBD"
         "a"}, // counted and returned by the rule
        {"", 3, ""},
    };
    for (const Cut& c : cuts) {
        // The count is of characters as decoded, and a count past the end gives the whole text. In
        // the FF case the bad byte is the first character and comes back repaired, so a prefix can
        // be longer in bytes than its source.
        EXPECT_EQ(Utf8::prefix(c.text, c.characters), c.prefix) << c.text << " " << c.characters;
    }
}

TEST(Utf8Test, TheLastCharacterGoesWhole) {
    EXPECT_EQ(Utf8::withoutLast("na\xC3\xAF"), "na");
    EXPECT_EQ(Utf8::withoutLast("\xF0\x9F\x98\x80"), "");
    EXPECT_EQ(Utf8::withoutLast("a"), "");
    // Empty text has no last character and stays empty.
    EXPECT_EQ(Utf8::withoutLast(""), "");
    EXPECT_EQ(Utf8::withoutLast("ab\x80"), "ab");     // the stray byte was one character
    EXPECT_EQ(Utf8::withoutLast("ab\xE4\xB8"), "ab"); // so was the broken one
}

} // namespace
} // namespace engine
