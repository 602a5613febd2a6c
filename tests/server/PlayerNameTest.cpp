/*
 * Runs a table of raw names through PlayerName::check and compares the result with the form to be
 * stored, or with no value where the name must be refused.
 */
#include "server/PlayerName.hpp"

#include <gtest/gtest.h>

namespace glintway::server {
namespace {

TEST(PlayerNameTest, NamesOfEveryScriptPassAndWhatCouldMisleadDoesNot) {
    struct Case {
        std::string raw;
        std::optional<std::string> stored;
    };
    // Surrounding spaces are cut before storing, and the limit of 15 counts characters, not bytes:
    // fifteen of three bytes each pass, a sixteenth is refused.
    const std::vector<Case> cases{
        {"Ann", "Ann"},
        {"  Ann Lee  ", "Ann Lee"},
        {"李小龍", "李小龍"},
        {"Zoë-Łukasz", "Zoë-Łukasz"},
        {"a_b.c-d 9", "a_b.c-d 9"},
        {"一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五"}, // 15 characters, 45 bytes
        {"一二三四五六七八九十一二三四五六", std::nullopt},                   // 16
        {"", std::nullopt},
        {"Ann;", std::nullopt},
        {"a\"b", std::nullopt},
        {"a\\b", std::nullopt},
        {"<b>", std::nullopt},
        {"a&b", std::nullopt},
        {"Ann\tLee", std::nullopt},
        {"Ann\xc2\x85", std::nullopt},     // C1 next line
        {"Ann\xe2\x80\x8b", std::nullopt}, // zero width space
        {"\xef\xbb\xbf"
         "Ann",
         std::nullopt},                 // byte order mark
        {"Ann\xc3", std::nullopt},      // cut UTF-8
        {"\xc0\xaf", std::nullopt},     // overlong '/'
        {"\xed\xa0\x80", std::nullopt}, // a surrogate
    };
    for (const auto& c : cases) {
        std::string why;
        const auto got = PlayerName::check(c.raw, &why);
        EXPECT_EQ(got, c.stored) << "'" << c.raw << "'";
        // A reason is written exactly when a name is refused. why is new for each case, so a text
        // left from an earlier one cannot pass for it.
        EXPECT_EQ(why.empty(), got.has_value()) << "'" << c.raw << "'";
    }
}

} // namespace
} // namespace glintway::server
