/*
 * Compares MD5 digests of texts and of raw bytes with known lower-case hex strings, and checks
 * that both overloads agree on the same bytes.
 */
#include "utils/MD5.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glintway {
namespace {

TEST(MD5, DigestsOfKnownTexts) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"Player", "636da1d35e805b00eae0fcd8333f9234"},
        // Non-ASCII texts are digested over their UTF-8 bytes.
        {"Grüße, 世界", "3f09d838cd485bfad6c29ac11286f1ac"},
        {"Жук 🐞", "3b9b7ccd2a2e6e4fb285af2818be74af"},
        // Leading zero bytes keep their "00".
        {"glint44", "002a4b9bb88b27b554ca116e0ed1cbc4"},
        // Longer than one 64-byte block.
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        // Labels a failure with the first 20 bytes, which keeps the 1000-character text out of the
        // output.
        SCOPED_TRACE(c.text.substr(0, 20));
        const std::string got = MD5::MD5Sum(c.text);
        EXPECT_EQ(got, c.digest);
        EXPECT_EQ(got.size(), 32u);
    }
}

TEST(MD5, BytesOverloadDigestsTheBytesThemselves) {
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255, 0};
    EXPECT_EQ(MD5::MD5Sum(bytes), "fdead6e21928837af00e7ace8d90e157");
    // The explicit length 5 is needed because the text begins with a zero byte: built from the
    // pointer alone, the string would end there and be empty.
    EXPECT_EQ(MD5::MD5Sum(std::string("\0\1\2\xFF\0", 5)), MD5::MD5Sum(bytes));
    EXPECT_EQ(MD5::MD5Sum(std::vector<std::uint8_t>{}), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
} // namespace glintway
