#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace glintway {

// The game's identifiers at outside services, the profile salts and a few
// switches, read once at start-up from assets/settings.json. Nothing here is
// compiled in: a missing or malformed field stops start-up with an error that
// names the file and the field.
class GameSettings {
public:
    static constexpr std::string_view kFileName = "settings.json";
    // The shipped file has 2 KB; anything this large is not a settings file.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr std::size_t kNameSaltLength = 19;
    static constexpr std::size_t kScoreSaltLength = 55;
    static constexpr std::size_t kGoldSaltLength = 55;

    // Facebook
    std::string facebookAppId;      // 15 decimal digits
    std::string facebookFeedDialog; // https address ending in "/dialog/feed"
    std::string facebookHomePage;   // https address ending in "/", the share's redirect
    std::string facebookProfile;    // the maker's page name
    // Twitter and VK
    std::string twitterTweetIntent; // https address ending in "/intent/tweet"
    std::string twitterAccount;     // with its leading "@"
    std::string vkShare;            // https address ending in "/share.php"
    // Stores
    std::string appStoreId;         // decimal digits
    std::string appStorePagePrefix; // the page of an app is this followed by its id
    std::string storeGamePage;      // the game's own page (rating)
    std::string storeDeveloperPage; // the maker's other games
    std::string googlePlayId;       // package name of another of the maker's games
    // Share pictures: four for most languages, four for simplified Chinese.
    std::array<std::string, 4> shareImages;
    std::array<std::string, 4> shareImagesCn;
    // Analytics
    std::string analyticsProductId;
    bool analyticsJournal = true;
    // Advertising
    bool adsEnabled = true;
    std::string adsAppId;              // publisher~app
    std::string adsBannerUnitId;       // publisher/unit
    std::string adsInterstitialUnitId; // publisher/unit
    std::string adsRewardedUnitId;     // publisher/unit
    // The leaderboard server: https, or http to this machine only; empty:
    // scores stay on the device (--leaderboard overrides it).
    std::string leaderboardUrl;
    // Profile digest salts. They must never change: stored digests use them.
    std::string nameSalt;
    std::string scoreSalt;
    std::string goldSalt;

    // The App Store page of the game: prefix followed directly by the id.
    [[nodiscard]] std::string appStoreUrl() const { return appStorePagePrefix + appStoreId; }

    // The loaded settings. If nothing was loaded yet, loads settings.json from
    // the current world's assets folder (throws as load does).
    [[nodiscard]] static const GameSettings& current();
    [[nodiscard]] static bool isLoaded();

    // Reads and checks the file and makes it current. Throws std::runtime_error
    // naming the file (and the field) when it is missing, not a regular file
    // (a folder, a pipe, a device), larger than kMaxFileBytes or malformed;
    // the settings loaded before, if any, stay current then.
    static void load(const std::string& path);
    // The bytes of a settings file, with the checks of load.
    [[nodiscard]] static std::string readFile(const std::string& path);
    // The same for text already read; `source` names it in errors.
    static void loadFromText(std::string_view text, std::string_view source = kFileName);
    // Parses and checks without making the result current.
    [[nodiscard]] static GameSettings parse(std::string_view text, std::string_view source = kFileName);

    // For tests: forget the loaded settings.
    static void resetForTests();
};

} // namespace glintway
