// Bad input at the game's edges: hostile texts typed as a name, addresses
// full of reserved characters through the share escaping, and screenshots
// when their folder has gone.

#include "tests/app/SceneFixture.hpp"

#include "engine/Application.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "ui/CapScreen.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace glintway::reliability {
namespace {

namespace fs = std::filesystem;
using apptest::SceneTest;

// Characters of well-formed UTF-8; -1 when it is not.
int characters(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: 0xE6 >> 4 is 0xE, so three bytes; 0xF0
        // >> 3 is 0x1E, so four. A stray continuation byte such as 0x80 fits no pattern, gets 0
        // and ends the count with -1.
        const std::size_t len = lead < 0x80           ? 1
                                : (lead >> 5) == 0x6  ? 2
                                : (lead >> 4) == 0xE  ? 3
                                : (lead >> 3) == 0x1E ? 4
                                                      : 0;
        // Also catches a sequence cut off at the end of the text, before the loop below would read
        // past it.
        if (len == 0 || i + len > s.size()) {
            return -1;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                return -1;
            }
        }
        i += len;
        ++n;
    }
    // An empty text gives 0, which the test's lower limit of one character rejects.
    return n;
}

bool hasControl(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The C1 controls U+0080 to U+009F are written as C2 80 to C2 9F, so C2 85 counts while C2
        // A0, the no-break space, does not. Other bytes of longer characters are 0x80 or more and
        // cannot match the first two conditions. Separators such as U+2028 are not looked for
        // here; the exact comparison with the expected name covers them.
        if (b < 0x20 || b == 0x7F ||
            (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)) {
            return true;
        }
    }
    return false;
}

std::string repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += s;
    }
    return out;
}

// --- Names ---------------------------------------------------------------------------------

class HostileNameTest : public SceneTest {
protected:
    // Types `text` on the physical keyboard into the open name keyboard and
    // presses Return (the keyboard's OK).
    void typeName(const std::string& text) {
        waitForMenu();
        click(scene.mainMenu.scoresButton);
        step(20);
        click(scene.scoresScreen.nameButton);
        // A failed ASSERT leaves only this helper, not the test that called it; the name
        // comparisons that follow would then fail as well.
        ASSERT_TRUE(stepUntil([&] { return scene.nameKeyboard.keyboard->isVisible; }, 60));
        platform().typeText(text);
        step();
        pressKey(engine::Key::Return);
    }
};

TEST_F(HostileNameTest, TypedTextStaysAPrintableNameWithinTheCapAndItsDigestHolds) {
    const std::string grin = "\xf0\x9f\x98\x80"; // U+1F600
    const std::string han = "\xe6\xbc\xa2";      // a three-byte character
    struct Case {
        const char* name;
        std::string typed;
        std::string saved;
    };
    // Only the control bytes go: of ESC [2J the printable "[2J" stays, and a typed backspace does
    // not take away the "n" before it. Some literals are split because a hex escape swallows every
    // hex digit after it, so \x07 followed directly by "Ann" would be read as one longer number.
    // The case without valid UTF-8 mixes stray bytes, an overlong form, a surrogate and a cut-off
    // character. The NUL case passes its length, or the text would end at "Al".
    const std::vector<Case> cases{
        {"control characters and escapes",
         "\x1b[2J\x07"
         "Ann\x08\x7f\t\r\nLee\x01",
         "[2JAnnLee"},
        {"C1 controls and separators",
         "Bo\xc2\x85\xc2\x9b"
         "b\xe2\x80\xa8"
         "by",
         "Bobby"},
        {"four-byte characters", grin + "Zo" + grin + han, grin + "Zo" + grin + han},
        {"10,000 letters", std::string(10000, 'q'), std::string(15, 'q')},
        {"10,000 four-byte characters", repeat(grin, 10000), repeat(grin, 15)},
        {"10,000 controls, then a name", std::string(10000, '\x01') + "Mo", "Mo"},
        {"bytes that are no UTF-8", "\xff\xfe\x80K\xc0\xafi\xed\xa0\x80m\xf0\x9f", "Kim"},
        {"a NUL inside", std::string("Al\0ex", 5), "Alex"},
    };
    const std::string prefsFile = (engine::TestWorld::scratchFolder() / "hostile-names.sqlite").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // A fresh store: its log too, or the next start finds a log without its database.
        world_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::remove(prefsFile + suffix, ec);
        }
        restart(noAds(), prefsFile);
        typeName(c.typed);
        EXPECT_EQ(OvGlobals::playerName, c.saved);
        EXPECT_GE(characters(OvGlobals::playerName), 1);
        // The cap counts characters, not bytes: 10,000 four-byte faces come down to 15 of them,
        // which is 60 bytes.
        EXPECT_LE(characters(OvGlobals::playerName), 15);
        EXPECT_FALSE(hasControl(OvGlobals::playerName));
        EXPECT_EQ(prefs().getString("PlayerName"), c.saved);
        EXPECT_EQ(world().log().errorCount(), 0u);

        // The next start checks the profile: the name and its digest hold.
        restart(noAds(), prefsFile);
        step();
        EXPECT_EQ(OvGlobals::playerName, c.saved) << "the profile was reset";
        // 0 means the digests verify. This asks for the check's result directly, beside the name
        // that survived the restart.
        EXPECT_EQ(Sys::Load(), 0);
    }
}

// --- Share addresses ---------------------------------------------------------------------------

// Query values back from an address: "+" is a space, "%xx" a byte.
std::string unescape(const std::string& s) {
    // Reads "a+b%2Fc" as "a b/c". A "%" without two hex digits after it, as in "%zz", is kept as
    // it stands.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            // With the loop's own step this moves past all three characters of "%xx".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The values stay escaped here, so the test can compare both what they decode to and how they were
// spelled.
struct Parsed {
    std::string endpoint;
    std::vector<std::pair<std::string, std::string>> query; // raw values
};

// Splits an address into its endpoint and query pairs, checking that it is
// an https address whose query holds only what escaping lets through.
Parsed parse(const std::string& url) {
    // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
    // Parsing therefore goes on after a failure: with no "?", q + 1 wraps to 0 and the whole
    // address is taken as the query.
    Parsed p;
    EXPECT_TRUE(engine::Application::isAllowedUrl(url)) << url;
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    const auto q = url.find('?');
    EXPECT_NE(q, std::string::npos) << url;
    p.endpoint = url.substr(0, q);
    const std::string query = url.substr(q + 1);
    for (const char c : query) {
        // "#" is left out on purpose for the check: unescaped, it would start the fragment and cut
        // off the rest of the query.
        const bool fine = std::isalnum(static_cast<unsigned char>(c)) ||
                          std::string_view("-._~()*%+&=").find(c) != std::string_view::npos;
        EXPECT_TRUE(fine) << "'" << c << "' in the query of " << url;
    }
    std::size_t start = 0;
    // For "a=1&b=2" the first pass takes "a=1" and moves start to 4, the second finds no "&",
    // takes "b=2" and stops. The "<=" lets an empty query or a trailing "&" through as an empty
    // pair, which then fails for want of "=".
    while (start <= query.size()) {
        const auto amp = query.find('&', start);
        const std::string pair =
            query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        // Splits at the first "=", so a later one would stay in the value.
        const auto eq = pair.find('=');
        EXPECT_NE(eq, std::string::npos) << pair;
        p.query.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
        if (amp == std::string::npos) {
            break;
        }
        start = amp + 1;
    }
    return p;
}

class HostileShareTest : public SceneTest {
protected:
    // Every reserved character, the bytes that must be escaped, and more.
    static std::string everything() {
        // Byte 0 is left out, and the loop's bytes from 0x80 up are not valid UTF-8, so escaping
        // has to work byte by byte. The ending looks escaped already: its "%2f" must come back as
        // "%2f" and not as "/", which needs the "%" itself to be escaped as %25.
        std::string s = "@&;:<>=?\"'/\\!#%+$,{}|^[]` ~()*-._";
        for (int b = 1; b < 256; ++b) {
            s += static_cast<char>(b);
        }
        return s + "\xf0\x9f\x98\x80 %2f %zz + &amp;";
    }

    // Settings whose addresses and account carry reserved characters of their own.
    void hostileSettings() {
        // Starts from the real settings and replaces only some entries, so the others keep the
        // values the game ships with.
        std::ifstream in(fs::path(GLINTWAY_TEST_ASSET_DIR) / "settings.json");
        nlohmann::json j = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        j["appStore"]["pagePrefix"] = "https://apps.example/app?ref=a&b=c%2f#x/id";
        j["facebook"]["homePage"] = "https://fb.example/?next=@me&x=[1]|{2}/";
        j["twitter"]["account"] = "@Fern & Co. #1 100% \"vault\"/\x01";
        for (int i = 0; i < 4; ++i) {
            j["shareImages"][i] = "https://img.example/p" + std::to_string(i) + "?a=1&b=<2>;c='3'!$,^`\\.jpg";
        }
        GameSettings::loadFromText(j.dump());
        OvGlobals::ApplySettings(GameSettings::current());
        // Emptied so that no picture gathered under earlier settings is left in these lists; the
        // test accepts only pictures from the new ones.
        Sys::shareImages.clear();
        Sys::shareImages_cn.clear();
    }
};

TEST_F(HostileShareTest, EveryOpenedAddressIsHttpsParsesAndGivesBackWhatWentIn) {
    hostileSettings();
    // The largest score an int can hold, which the description must show in groups of three
    // digits.
    OvGlobals::bestScore = INT_MAX;
    const GameSettings& settings = GameSettings::current();
    const std::string hostile = everything();
    const std::string desc = scene.menu->GetDesc(hostile);
    EXPECT_NE(desc.find("2 147 483 647"), std::string::npos) << desc;

    // The order of these five calls is the order of the expected list below, which is matched to
    // the opened addresses by index.
    scene.menu->ShareFacebook();
    scene.menu->ShareTwitter();
    scene.menu->ShareVk();
    Sys::ShareFacebook(OvGlobals::fbID, hostile, hostile, hostile, desc);
    Sys::ShareVk(hostile, hostile, desc);
    const auto& urls = platform().openedUrls();
    ASSERT_EQ(urls.size(), 5u) << "one was refused: " << world().log().entries().back().text;

    ASSERT_NE(GTXTStorageLoc::Instance, nullptr);
    const std::string title = GTXTStorageLoc::Instance->Get("title", {});
    const std::string menuDesc = scene.menu->GetDesc(title);
    // A share may use whichever picture it likes from the settings, so membership is checked and
    // not one fixed address.
    auto picture = [&](const std::string& value) {
        return std::find(settings.shareImages.begin(), settings.shareImages.end(), value) !=
               settings.shareImages.end();
    };
    struct Expect {
        std::string endpoint;
        std::vector<std::pair<std::string, std::string>> pairs; // "" value: a picture
    };
    const std::vector<Expect> expected{
        {settings.facebookFeedDialog,
         {{"app_id", OvGlobals::fbID},
          {"link", OvGlobals::APPLE_URL},
          {"name", title},
          {"caption", "Apple Store"},
          {"description", menuDesc},
          {"picture", ""},
          {"redirect_uri", settings.facebookHomePage}}},
        {settings.twitterTweetIntent,
         {{"text", menuDesc},
          {"url", OvGlobals::APPLE_URL},
          {"related", settings.twitterAccount},
          {"lang", "en"}}},
        {settings.vkShare,
         {{"url", OvGlobals::APPLE_URL},
          {"title", title},
          {"description", menuDesc},
          {"image", ""},
          {"noparse", "true"}}},
        {settings.facebookFeedDialog,
         {{"app_id", OvGlobals::fbID},
          {"link", hostile},
          {"name", hostile},
          {"caption", hostile},
          {"description", desc},
          {"picture", ""},
          {"redirect_uri", settings.facebookHomePage}}},
        {settings.vkShare,
         {{"url", hostile}, {"title", hostile}, {"description", desc}, {"image", ""}, {"noparse", "true"}}},
    };
    for (std::size_t u = 0; u < urls.size(); ++u) {
        SCOPED_TRACE(urls[u]);
        const Parsed p = parse(urls[u]);
        EXPECT_EQ(p.endpoint, expected[u].endpoint);
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(p.query.size(), expected[u].pairs.size());
        for (std::size_t k = 0; k < p.query.size(); ++k) {
            EXPECT_EQ(p.query[k].first, expected[u].pairs[k].first);
            const std::string value = unescape(p.query[k].second);
            if (expected[u].pairs[k].second.empty()) {
                EXPECT_TRUE(picture(value)) << value;
            } else {
                EXPECT_EQ(value, expected[u].pairs[k].second) << p.query[k].first;
            }
            // And back: escaping what came out gives the address's text again.
            if (p.query[k].first != "app_id" && p.query[k].first != "noparse") {
                // Decoding alone would accept two spellings, as "+" and "%20" both give a space.
                // Escaping the decoded value again pins down the exact text that the game's own
                // escaping produces.
                EXPECT_EQ(Sys::EscapeURL(value), p.query[k].second);
            }
        }
    }
    EXPECT_EQ(world().log().errorCount(), 0u);
}

// --- Screenshots ---------------------------------------------------------------------------------

class ScreenshotFolderTest : public engine::TestWorld {
protected:
    // The key stays down over one step so that the press can be seen, and two more steps pass
    // before the caller looks for a result.
    void pressC() {
        platform().pressKey(engine::Key::C);
        step();
        platform().releaseKey(engine::Key::C);
        step(2);
    }
};

TEST_F(ScreenshotFolderTest, AFolderThatWentAwayIsMadeAgainAndOneThatCannotBeIsNamed) {
    // Two levels deep, so that removing the outer folder makes the game create both again and not
    // just the last one.
    const fs::path saves = scratchFolder() / "saves folder" / "deeper";
    engine::WorldOptions o = defaultOptions();
    o.paths.persistentDataPath = saves.string();
    reset(o);
    world().createObject("capture").addComponent<CapScreen>();
    step(20);
    // The player (or a cleaner) removed the saves folder while the game ran.
    fs::remove_all(scratchFolder() / "saves folder");
    pressC();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(saves)) {
        files.push_back(e.path());
    }
    // Exactly one file: one press must give one picture. Had the folder not been made again, the
    // iterator above would already have thrown.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("screencapture_", 0), 0u);
    EXPECT_GT(fs::file_size(files[0]), 0u);
    EXPECT_EQ(world().log().errorCount(), 0u);

    // Now a file stands where the folder should be: nothing to make, said so.
    fs::remove_all(scratchFolder() / "saves folder");
    // A regular file under the outer name makes it impossible to create "deeper" below it,
    // whatever rights the test runs with.
    std::ofstream(scratchFolder() / "saves folder") << "in the way";
    step(20);
    pressC();
    EXPECT_EQ(world().log().errorCount(), 1u);
    EXPECT_TRUE(world().log().containsError("screenshot: cannot create the folder of " + saves.string()));
    // And the game goes on capturing once the way is clear.
    fs::remove(scratchFolder() / "saves folder");
    step(20);
    pressC();
    // The count adds up over the world's life, so staying at 1 means the last capture logged no
    // new error.
    EXPECT_EQ(world().log().errorCount(), 1u);
    EXPECT_TRUE(fs::exists(saves));
}

} // namespace
} // namespace glintway::reliability
