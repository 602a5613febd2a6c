/*
 * Checks the text side of sharing: grouping the score's digits, escaping text for a query string,
 * picking a picture, and joining these into the addresses the share calls open. The small steps
 * have their own tests, while the first test runs them together through the menu controller and
 * compares whole addresses. Picture picks come from a seeded generator, so their order is
 * repeatable.
 */
#include "MenuFixture.hpp"

#include <set>

namespace glintway::uitest {
namespace {

class ShareTest : public MenuTest {};

const std::string kLink = "https%3a%2f%2fapps.example%2fapp%2fid987654321";
// The escaped form of GetDesc("Glintway") for 1234567: spaces become +, the & and ? become %26 and
// %3f, and the two UTF-8 bytes of é become %c3%a9.
const std::string kDescription = "I+scored+1+234+567+in+Glintway+%26+you%3f+Caf%c3%a9";

TEST_F(ShareTest, TheThreeAddressesAreBuiltPieceByPieceFromTheSettings) {
    OvGlobals::bestScore = 1234567;
    ASSERT_EQ(OvGlobals::fbID, "123456789012345");
    ASSERT_EQ(OvGlobals::APPLE_URL, "https://apps.example/app/id987654321");
    EXPECT_EQ(menu->GetDesc("Glintway"), "I scored 1 234 567 in Glintway & you? Café");

    // The order of these calls matters: Facebook takes the first picture draw and Vk the second,
    // while Twitter sends no picture. ShareToWeChat() opens no address, hence three entries for
    // four calls.
    menu->ShareFacebook();
    menu->ShareTwitter();
    menu->ShareVk();
    menu->ShareToWeChat();
    const std::vector<std::string> expected{
        "https://fb.example/dialog/feed?app_id=123456789012345&link=" + kLink +
            "&name=Glintway&caption=Apple+Store&description=" + kDescription +
            "&picture=https%3a%2f%2fimg.example%2fa2.jpg&redirect_uri=https%3a%2f%2ffb.example%2f",
        "https://tw.example/intent/tweet?text=" + kDescription + "&url=" + kLink +
            "&related=%40GlintMaker&lang=en",
        "https://vk.example/share.php?url=" + kLink + "&title=Glintway&description=" + kDescription +
            "&image=https%3a%2f%2fimg.example%2fa0.jpg&noparse=true",
    };
    EXPECT_EQ(platform().openedUrls(), expected);

    // The pictures are the first two draws of the world's generator.
    engine::Random same(12345);
    EXPECT_EQ(same.range(0, 4), 2);
    EXPECT_EQ(same.range(0, 4), 0);
}

TEST_F(ShareTest, AScoreOfZeroIsSharedAsZero) {
    OvGlobals::bestScore = 0;
    EXPECT_EQ(menu->GetDesc("T"), "I scored 0 in T & you? Café");
}

TEST(ShareGrouping, DigitsGoInGroupsOfThreeFromTheRight) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Groups are counted from the right, so 1234567 splits as 1, 234, 567, and 123456 gets no
    // leading space. 2147483647 is the largest std::int32_t.
    for (const Case c : {Case{"", ""}, Case{"0", "0"}, Case{"12", "12"}, Case{"123", "123"},
                         Case{"1000", "1 000"}, Case{"1234", "1 234"}, Case{"123456", "123 456"},
                         Case{"1234567", "1 234 567"}, Case{"2147483647", "2 147 483 647"}}) {
        EXPECT_EQ(Sys::NormalizeTextScore(c.in), c.out) << c.in;
    }
}

TEST(ShareEscaping, ReservedControlAndNonAsciiBytesArePercentEncodedInLowerCase) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> reserved{
        {"@", "%40"}, {"&", "%26"},  {";", "%3b"}, {":", "%3a"}, {"<", "%3c"},  {">", "%3e"}, {"=", "%3d"},
        {"?", "%3f"}, {"\"", "%22"}, {"'", "%27"}, {"/", "%2f"}, {"\\", "%5c"}, {"!", "%21"}, {"#", "%23"},
        {"%", "%25"}, {"+", "%2b"},  {"$", "%24"}, {",", "%2c"}, {"{", "%7b"},  {"}", "%7d"}, {"|", "%7c"},
        {"^", "%5e"}, {"[", "%5b"},  {"]", "%5d"}, {"`", "%60"},
    };
    ASSERT_EQ(reserved.size(), 25u);
    // The zero byte is built with an explicit length, since a plain literal would end before it.
    // Text beyond ASCII is escaped byte by byte: € is three bytes in UTF-8 and gives three
    // escapes.
    const std::vector<Case> others{
        {"", ""},
        {" ", "+"},
        {"Apple Store", "Apple+Store"},
        {std::string("\0", 1), "%00"},
        {"\x01\t\n\x1f", "%01%09%0a%1f"},
        {"\x7f", "%7f"},
        {"é", "%c3%a9"},
        {"€", "%e2%82%ac"},
        {"闪", "%e9%97%aa"},
        {"\xff", "%ff"},
        {"AZaz09-._~()*", "AZaz09-._~()*"},
        {"a=b&c", "a%3db%26c"},
    };
    for (const auto* table : {&reserved, &others}) {
        for (const Case& c : *table) {
            EXPECT_EQ(Sys::EscapeURL(c.in), c.out) << '"' << c.in << '"';
        }
    }
    // Every other printable character passes as it is.
    std::size_t unchanged = 0;
    for (char c = 0x21; c < 0x7f; ++c) {
        const std::string one(1, c);
        if (Sys::EscapeURL(one) == one) {
            ++unchanged;
        }
    }
    // 0x21 to 0x7e is 94 characters, so 94 - 25 = 69 must pass. The table's size is asserted above
    // because this count rests on it.
    EXPECT_EQ(unchanged, 94u - 25u);
}

TEST_F(ShareTest, ThePictureListDependsOnTheLanguageAndEveryEntryComesUp) {
    struct Case {
        GTXTStorageLoc::ELanguage language;
        const char* prefix;
    };
    for (const Case c : {Case{GTXTStorageLoc::ELanguage::zh, "https://cn.example/c"},
                         Case{GTXTStorageLoc::ELanguage::en, "https://img.example/a"},
                         Case{GTXTStorageLoc::ELanguage::zh_tw, "https://img.example/a"}}) {
        SCOPED_TRACE(static_cast<int>(c.language));
        GTXTStorageLoc::languageType = c.language;
        std::set<std::string> seen;
        // Each pick is one of four, so 200 draws that miss one are out of the question in
        // practice.
        for (int i = 0; i < 200; ++i) {
            const std::string picture = Sys::GetShareImage();
            EXPECT_TRUE(picture.starts_with(c.prefix)) << picture;
            seen.insert(picture);
        }
        EXPECT_EQ(seen.size(), 4u);
    }
    EXPECT_EQ(Sys::shareImages_cn.at(3), "https://cn.example/c3.jpg");
    EXPECT_EQ(Sys::shareImages.at(0), "https://img.example/a0.jpg");
}

} // namespace
} // namespace glintway::uitest
