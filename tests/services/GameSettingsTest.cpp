#include "services/GameSettings.hpp"

#include "ServicesTestSupport.hpp"

#include "engine/Application.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using glintway::GameSettings;
using nlohmann::json;

namespace {

// The message of what loading `doc` throws, or "" when it loads.
std::string failureOf(const json& doc) {
    try {
        (void)GameSettings::parse(doc.dump(), "settings.json");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// "a.b" or "list[2]" as a JSON pointer.
json::json_pointer pointerTo(std::string field) {
    std::string out;
    for (char& c : field) {
        if (c == '.' || c == '[') {
            out += '/';
        } else if (c != ']') {
            out += c;
        }
    }
    return json::json_pointer("/" + out);
}

const std::vector<std::string> kFields = {"facebook.appId",
                                          "facebook.feedDialog",
                                          "facebook.homePage",
                                          "facebook.profile",
                                          "twitter.tweetIntent",
                                          "twitter.account",
                                          "vk.share",
                                          "appStore.id",
                                          "appStore.pagePrefix",
                                          "store.gamePage",
                                          "store.developerPage",
                                          "store.googlePlayId",
                                          "shareImages",
                                          "shareImagesCn",
                                          "analytics.productId",
                                          "analytics.journal",
                                          "ads.enabled",
                                          "ads.appId",
                                          "ads.bannerUnitId",
                                          "ads.interstitialUnitId",
                                          "ads.rewardedUnitId",
                                          "leaderboard.url",
                                          "salts.name",
                                          "salts.score",
                                          "salts.gold"};

class GameSettingsTest : public glintway::test::ServicesTest {};

TEST_F(GameSettingsTest, TheShippedFileLoadsWithEveryField) {
    const auto& s = GameSettings::current();
    EXPECT_EQ(s.facebookAppId.size(), 15u);
    EXPECT_EQ(s.nameSalt.size(), 19u);
    EXPECT_EQ(s.scoreSalt.size(), 55u);
    EXPECT_EQ(s.goldSalt.size(), 55u);
    EXPECT_TRUE(s.facebookFeedDialog.ends_with("/dialog/feed"));
    EXPECT_TRUE(s.twitterTweetIntent.ends_with("/intent/tweet"));
    EXPECT_TRUE(s.vkShare.ends_with("/share.php"));
    EXPECT_EQ(s.twitterAccount.front(), '@');
    EXPECT_EQ(s.appStoreUrl(), s.appStorePagePrefix + s.appStoreId);
    EXPECT_NE(s.shareImages, s.shareImagesCn);
    EXPECT_NE(s.adsBannerUnitId, s.adsInterstitialUnitId);
    EXPECT_TRUE(s.adsEnabled);
    EXPECT_TRUE(s.analyticsJournal);
    // Shipped local only: nothing leaves the device unless a server is set.
    EXPECT_EQ(s.leaderboardUrl, "");
    // The build's copy is the same file.
    EXPECT_EQ(glintway::test::readFile(std::string(GLINTWAY_TEST_ASSET_DIR) + "/settings.json"),
              glintway::test::readFile(glintway::test::shippedSettingsPath()));
}

TEST_F(GameSettingsTest, EachMissingFieldIsNamed) {
    for (const auto& field : kFields) {
        SCOPED_TRACE(field);
        json doc = glintway::test::shippedSettings();
        const auto ptr = pointerTo(field);
        doc[ptr.parent_pointer()].erase(ptr.back());
        const std::string message = failureOf(doc);
        EXPECT_NE(message.find("settings.json"), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + field + "\" is missing"), std::string::npos) << message;
    }
    json doc = glintway::test::shippedSettings();
    doc.erase("salts"); // a whole group
    EXPECT_NE(failureOf(doc).find("\"salts.name\" is missing"), std::string::npos);
}

TEST_F(GameSettingsTest, EachMalformedFieldIsNamed) {
    struct Case {
        const char* field;
        json value;
    };
    const std::vector<Case> cases = {
        {"facebook.appId", 100000000000001},
        {"facebook.appId", "10000000000001"}, // 14 digits
        {"facebook.appId", "10000000000000a"},
        {"facebook.feedDialog", "http://www.facebook.com/dialog/feed"},
        {"facebook.feedDialog", "https://www.facebook.com/dialog"},
        {"facebook.homePage", "https://"},
        {"facebook.homePage", "https://www.facebook.com/any/dir/"},
        {"facebook.feedDialog", "https://www.facebook.com/x/dialog/feed"},
        {"vk.share", "https://vk.com/share.php?x=1"},
        {"facebook.profile", ""},
        {"twitter.account", "NoAtSign"},
        {"twitter.account", "@"},
        {"vk.share", nullptr},
        {"appStore.id", "12ab"},
        {"appStore.pagePrefix", "https://apps example/app/id"},
        {"store.gamePage", "ftp://store.example/app"},
        // No host: the opener refuses it, so the settings must too.
        {"store.gamePage", "https://@/x"},
        {"store.developerPage", "https://:443/x"},
        {"appStore.pagePrefix", "https://apps.ex\xC3\xA4mple/app/id"},
        {"store.developerPage", json::array()},
        {"shareImages", "https://images.example/a.jpg"},
        {"shareImages", json::array({"https://a.example/1.jpg", "https://a.example/2.jpg"})},
        {"shareImages[2]", 5},
        {"shareImagesCn[0]", "http://cdn.example/0.jpg"},
        {"analytics.productId", 42},
        {"analytics.journal", "yes"},
        {"ads.enabled", 1},
        {"ads.appId", "pub-0000000000000000"},
        {"ads.bannerUnitId", "pub-0000000000000000~1"},
        {"ads.interstitialUnitId", "/0000000002"},
        {"ads.rewardedUnitId", "pub-0000000000000000/"},
        {"leaderboard.url", 8390},
        {"leaderboard.url", "http://leaderboard.example"}, // plain http beyond this machine
        {"leaderboard.url", "ftp://127.0.0.1:8390"},
        {"leaderboard.url", "https://ann:secret@leaderboard.example"},
        {"salts.name", std::string(18, 'n')},
        {"salts.name", std::string(20, 'n')},
        {"salts.score", std::string(54, 'x')},
        {"salts.gold", std::string(54, 'y') + "\xC3\xA9"}, // 55 bytes, not ASCII
    };
    for (const auto& c : cases) {
        json doc = glintway::test::shippedSettings();
        const std::string name = c.field;
        doc[pointerTo(name)] = c.value;
        const std::string message = failureOf(doc);
        SCOPED_TRACE(name + " = " + c.value.dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_NE(message.find("settings.json: setting \"" + name + "\""), std::string::npos) << message;
    }
}

TEST_F(GameSettingsTest, SaltsMustDifferAndBrokenJsonNamesTheFile) {
    json doc = glintway::test::shippedSettings();
    doc["salts"]["gold"] = doc["salts"]["score"];
    EXPECT_NE(failureOf(doc).find("\"salts.gold\""), std::string::npos);
    try {
        GameSettings::loadFromText("{ \"facebook\": ", "assets/settings.json");
        FAIL() << "broken JSON loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("assets/settings.json: not valid JSON"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(GameSettings::loadFromText("[1, 2]"), std::runtime_error);
}

// nlohmann reports a number beyond a double's range as out_of_range, not as a
// parse error; it must still come out as the documented std::runtime_error.
TEST_F(GameSettingsTest, NumberBeyondADoubleIsBrokenJsonNamingTheFile) {
    const std::string before = GameSettings::current().adsAppId;
    for (const char* text : {"{\"facebook\": {\"appId\": 1e400}}", "[-1e999]"}) {
        SCOPED_TRACE(text);
        try {
            GameSettings::loadFromText(text, "assets/settings.json");
            FAIL() << "an out-of-range number loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("assets/settings.json: not valid JSON"), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(GameSettings::current().adsAppId, before);
}

TEST_F(GameSettingsTest, AFailedLoadKeepsTheSettingsBefore) {
    const std::string before = GameSettings::current().adsAppId;
    const std::string missing = (scratch() / "nowhere" / "settings.json").string();
    try {
        GameSettings::load(missing);
        FAIL() << "a missing file loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_EQ(GameSettings::current().adsAppId, before);
}

TEST_F(GameSettingsTest, EveryAddressTheSettingsAcceptIsOneTheOpenerOpens) {
    const auto& s = GameSettings::current();
    std::vector<std::string> addresses = {
        s.facebookFeedDialog, s.facebookHomePage, s.twitterTweetIntent, s.vkShare,
        s.appStorePagePrefix, s.storeGamePage,    s.storeDeveloperPage};
    addresses.insert(addresses.end(), s.shareImages.begin(), s.shareImages.end());
    addresses.insert(addresses.end(), s.shareImagesCn.begin(), s.shareImagesCn.end());
    for (const std::string& url : addresses) {
        EXPECT_TRUE(engine::Application::isAllowedUrl(url)) << url;
    }
}

// Whatever stands where the settings file should be, start-up ends with an
// error that names the file, and at once.
TEST_F(GameSettingsTest, OnlyARegularFileOfSettingsSizeIsRead) {
    namespace fs = std::filesystem;
    const fs::path dir = scratch() / "odd";
    fs::create_directories(dir);
    const std::string before = GameSettings::current().adsAppId;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, "is a folder"},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a pipe"},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device"},
        {"a link to nothing", [](const fs::path& p) { fs::create_symlink(p.string() + "-gone", p); },
         "cannot be opened"},
        {"nothing at all", [](const fs::path&) {}, "cannot be opened"},
        {"a file too large",
         [](const fs::path& p) {
             std::ofstream(p) << "{\"pad\": \"" << std::string(GameSettings::kMaxFileBytes, 'x') << "\"}";
         },
         "too large"},
        {"an empty file", [](const fs::path& p) { std::ofstream{p}; }, "not valid JSON"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / std::to_string(index++) / "settings.json";
        fs::create_directories(file.parent_path());
        c.make(file);
        try {
            GameSettings::load(file.string());
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with(file.string() + ": ")) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
    EXPECT_EQ(GameSettings::current().adsAppId, before);
    // A file just within the limit is read (and then judged as settings).
    const fs::path large = dir / "large.json";
    auto doc = glintway::test::shippedSettings();
    doc["padding"] = std::string(GameSettings::kMaxFileBytes - doc.dump().size() - 16, ' ');
    std::ofstream(large) << doc.dump();
    ASSERT_LE(fs::file_size(large), GameSettings::kMaxFileBytes);
    EXPECT_NO_THROW(GameSettings::load(large.string()));
}

TEST_F(GameSettingsTest, WithNothingLoadedTheWorldsAssetsFolderIsRead) {
    auto doc = glintway::test::shippedSettings();
    doc["analytics"]["productId"] = "FROM-THE-ASSETS-FOLDER";
    const auto assets = scratch() / "assets";
    std::filesystem::create_directories(assets);
    std::ofstream((assets / "settings.json").string()) << doc.dump(2);
    auto options = filedOptions();
    options.paths.assetsPath = assets.string();
    reset(options);
    GameSettings::resetForTests();
    EXPECT_FALSE(GameSettings::isLoaded());
    EXPECT_EQ(GameSettings::current().analyticsProductId, "FROM-THE-ASSETS-FOLDER");

    GameSettings::resetForTests();
    std::filesystem::remove(assets / "settings.json");
    try {
        (void)GameSettings::current();
        FAIL() << "no settings file, yet settings";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((assets / "settings.json").string()), std::string::npos)
            << e.what();
    }
}

} // namespace
