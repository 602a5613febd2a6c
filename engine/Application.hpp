#pragma once

#include "engine/DateTime.hpp"
#include "engine/Event.hpp"
#include "engine/RgbImage.hpp"
#include "engine/RuntimePlatform.hpp"
#include "engine/SystemLanguage.hpp"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;
class Platform;

// What became of an address the game asked to open.
enum class UrlOutcome : std::int32_t {
    opened,  // a browser took it, as far as the platform can tell
    refused, // not an address the game opens (only https)
    failed,  // no browser took it
};

struct ApplicationPaths {
    // The installed assets folder; resources are loaded from here.
    std::string assetsPath;
    // Where saves go; empty: $XDG_DATA_HOME/glintway, else ~/.local/share/glintway.
    std::string persistentDataPath;
    // The application-data folder; empty: <assetsPath>.
    std::string dataPath;
    // Off for a world that must not touch the disk (a replay being checked).
    bool createDataFolder = true;
};

// Services of the application around the game: addresses, quitting, the
// system language, folders and resources, the screen.
class Application {
public:
    Application(Platform& platform, Log& log, ApplicationPaths paths);

    // Opens only https: addresses; anything else is refused with a log line.
    // Each request's outcome is raised on `urlOpened` as well, for the
    // player to be told: at once when it is known at once (refused, nothing
    // to start, a browser tab), else in the first step after the desktop's
    // opener ends, whose exit says whether a browser took it. True when the
    // address went out (shown, or an opener is at work).
    bool openUrl(std::string_view url);
    Event<const std::string&, UrlOutcome> urlOpened;
    // Raises `urlOpened` for the openers that ended since; the world calls it
    // at a fixed stage of every step.
    void deliverUrlOutcomes();
    // Addresses whose opener has not ended yet.
    [[nodiscard]] std::size_t urlsOpening() const { return urlsOpening_; }
    // The one address check: https, a host, printable ASCII without spaces.
    // The settings use it too, so an address they accept is one the opener
    // opens.
    [[nodiscard]] static bool isAllowedUrl(std::string_view url);

    void quit() { quitRequested_ = true; }
    [[nodiscard]] bool quitRequested() const { return quitRequested_; }

    // From LC_ALL, LC_MESSAGES, LANG in that order, unless overridden.
    [[nodiscard]] SystemLanguage systemLanguage() const;
    void overrideSystemLanguage(std::optional<SystemLanguage> language) { languageOverride_ = language; }
    // "zh_CN.UTF-8" -> ChineseSimplified, "zh" -> Chinese, "C" -> English ...
    [[nodiscard]] static SystemLanguage languageFromLocale(std::string_view locale);
    [[nodiscard]] static SystemLanguage languageFromEnvironment();

    [[nodiscard]] RuntimePlatform platform() const;

    [[nodiscard]] const std::string& persistentDataPath() const { return persistentDataPath_; }
    [[nodiscard]] const std::string& dataPath() const { return dataPath_; }
    [[nodiscard]] const std::string& assetsPath() const { return assetsPath_; }
    [[nodiscard]] static std::string defaultPersistentDataPath();
    // Takes group and other rights off a folder of the game's that an older
    // version left writable by others (0777 under umask 000: anyone could
    // plant files in it), if it is ours: a folder (not a link) of this user,
    // not a shared one (sticky), and the game's by its name (`gamesOwnName`)
    // or by the lock file in it. True when it changed it.
    static bool makePrivate(const std::string& folder, bool gamesOwnName, Log& log);

    // Resources read as bytes are refused beyond this (the largest asset
    // the game ships has under 1 MB).
    static constexpr std::size_t kMaxResourceBytes = std::size_t{4} << 20;

    // The bytes of a resource under the assets folder ("loc/loc_en").
    // Throws ResourceError for a missing file, an absolute path, one that
    // climbs out with "..", or one larger than `maxBytes`.
    [[nodiscard]] std::vector<std::uint8_t> loadResource(std::string_view path,
                                                         std::size_t maxBytes = kMaxResourceBytes) const;
    [[nodiscard]] std::string resourcePath(std::string_view path) const;

    [[nodiscard]] glm::ivec2 screenSize() const;
    // The frame rendered last; ask after co_await engine::endOfFrame().
    [[nodiscard]] std::optional<RgbImage> readScreen() const;

    [[nodiscard]] DateTime now() const { return DateTime::now(); }

private:
    Platform& platform_;
    Log& log_;
    std::string assetsPath_;
    std::string persistentDataPath_;
    std::string dataPath_;
    std::optional<SystemLanguage> languageOverride_;
    bool quitRequested_ = false;
    std::size_t urlsOpening_ = 0;
};

} // namespace engine
