// The settings file parser over arbitrary text: it either makes complete,
// checked settings current or throws std::runtime_error naming the file, and
// a refused text leaves the settings loaded before as they were.

#include "services/GameSettings.hpp"
#include "services/LeaderboardUrl.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using glintway::GameSettings;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "settings invariant broken: %s\n", what);
        std::abort();
    }
}

// Empty, or an address the client takes as it is (already normalised).
bool goodUrl(const std::string& url) {
    const glintway::Result<std::string> normal = glintway::LeaderboardUrl::check(url);
    return normal.ok() && normal.value() == url;
}

bool complete(const GameSettings& s) {
    for (const auto& image : s.shareImages) {
        if (!image.starts_with("https://")) {
            return false;
        }
    }
    return s.facebookAppId.size() == 15 && s.twitterAccount.starts_with('@') && !s.appStoreId.empty() &&
           s.nameSalt.size() == GameSettings::kNameSaltLength &&
           s.scoreSalt.size() == GameSettings::kScoreSaltLength &&
           s.goldSalt.size() == GameSettings::kGoldSaltLength && s.scoreSalt != s.goldSalt &&
           goodUrl(s.leaderboardUrl);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool before = GameSettings::isLoaded();
    const GameSettings* previous = before ? &GameSettings::current() : nullptr;
    const std::string previousId = previous != nullptr ? previous->facebookAppId : std::string();
    try {
        GameSettings::loadFromText(text, "fuzz.json");
        check(GameSettings::isLoaded() && complete(GameSettings::current()),
              "accepted settings are incomplete");
    } catch (const std::runtime_error& e) {
        check(std::string_view(e.what()).starts_with("fuzz.json: "), "error does not name the file");
        check(GameSettings::isLoaded() == before, "refused text changed what is loaded");
        check(!before || GameSettings::current().facebookAppId == previousId,
              "refused text replaced the settings");
    }
    return 0;
}
