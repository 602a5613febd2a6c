#include "engine/Application.hpp"

#include "engine/Component.hpp"

#include "engine/DataFolderLock.hpp"
#include "engine/Log.hpp"
#include "engine/Platform.hpp"
#include "engine/ResourceError.hpp"
#include "engine/SafeFile.hpp"

#include <fmt/format.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

namespace engine {

namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only, whatever the C locale, so the bytes of UTF-8 text pass through
// untouched.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// `prefix` must already be lower case, since only `s` is lowered.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lowered(s.substr(0, prefix.size())) == prefix;
}

// Refused addresses are logged; keep control bytes out of the log line.
std::string printable(std::string_view s) {
    // Counts input bytes. An escaped byte takes four characters (a newline becomes \x0a), so the
    // result can be longer than this.
    constexpr std::size_t kMax = 200;
    std::string out;
    for (const char c : s.substr(0, kMax)) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as if they were controls.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += fmt::format("\\x{:02x}", u);
        } else {
            out += c;
        }
    }
    if (s.size() > kMax) {
        out += "...";
    }
    return out;
}

// An unset variable and an empty one look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

Application::Application(Platform& platform, Log& log, ApplicationPaths paths)
    : platform_(platform), log_(log), assetsPath_(std::move(paths.assetsPath)),
      persistentDataPath_(paths.persistentDataPath.empty() ? defaultPersistentDataPath()
                                                           : std::move(paths.persistentDataPath)),
      dataPath_(paths.dataPath.empty() ? assetsPath_ : std::move(paths.dataPath)) {
    if (!paths.createDataFolder) {
        return;
    }
    // Private and synced into its parent: a power cut right after the first
    // start must not lose the folder and everything saved in it.
    if (const glintway::Status made = SafeFile::makeFolder(persistentDataPath_); !made) {
        log_.logError(
            fmt::format("cannot create the data folder {}: {}", persistentDataPath_, made.error().message));
        return;
    }
    makePrivate(persistentDataPath_, paths.persistentDataPath.empty(), log_);
}

bool Application::makePrivate(const std::string& folder, bool gamesOwnName, Log& log) {
    struct stat st {};
    // Only a folder others may write to: anyone could plant files in it. One
    // that others may only read keeps its rights (the player may want that).
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 022) == 0) {
        return false;
    }
    // Ours: owned by this user, not a folder meant to be shared (sticky, as
    // /tmp), and the game's own by its name or by the lock file the game
    // keeps in it. A folder the player named that is anything else keeps its rights.
    struct stat lock {};
    const bool gameWasHere =
        ::lstat((fs::path(folder) / DataFolderLock::kFileName).c_str(), &lock) == 0 && S_ISREG(lock.st_mode);
    if (st.st_uid != ::geteuid() || (st.st_mode & S_ISVTX) != 0 || !(gamesOwnName || gameWasHere)) {
        return false;
    }
    const mode_t before = st.st_mode & 07777;
    if (::chmod(folder.c_str(), before & ~mode_t{077}) != 0) {
        log.logError(fmt::format("the data folder {} is open to other users (mode {:04o}) and cannot be made "
                                 "private: {}",
                                 folder, before, std::strerror(errno)));
        return false;
    }
    log.log(fmt::format("the data folder {} was open to other users (mode {:04o}); made private ({:04o})",
                        folder, before, before & ~mode_t{077}));
    return true;
}

// --- Addresses -------------------------------------------------------------

bool Application::isAllowedUrl(std::string_view url) {
    // Printable ASCII only: a space or a control would split or end the
    // address for the opener, and anything else arrives percent-encoded.
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            return false;
        }
    }
    constexpr std::string_view kScheme = "https://";
    if (!startsWithNoCase(url, kScheme)) {
        return false;
    }
    // The authority runs up to the first '/', '?' or '#', or to the end if there is none.
    std::string_view authority = url.substr(kScheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Drops the user part up to the last '@': "user:pw@host:8443" leaves "host:8443".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // A bracketed IPv6 host contains colons itself, so it is cut at the bracket: "[::1]:443" gives
    // "::1". With no closing bracket the host becomes empty and the address is refused.
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        host = close == std::string_view::npos ? std::string_view() : host.substr(1, close - 1);
    } else {
        // Cuts off the port. A lone ":443" leaves an empty host, which is refused below.
        host = host.substr(0, host.find(':'));
    }
    return !host.empty();
}

bool Application::openUrl(std::string_view url) {
    const std::string address(url);
    if (!isAllowedUrl(url)) {
        log_.logError(fmt::format("refused to open the address \"{}\": only https addresses are opened",
                                  printable(url)));
        urlOpened.raise(address, UrlOutcome::refused);
        return false;
    }
    switch (platform_.openUrl(address)) {
    case UrlHandoff::opened:
        urlOpened.raise(address, UrlOutcome::opened);
        return true;
    case UrlHandoff::started:
        // Told when the opener ends (deliverUrlOutcomes).
        ++urlsOpening_;
        return true;
    case UrlHandoff::failed:
        break;
    }
    urlOpened.raise(address, UrlOutcome::failed);
    return false;
}

void Application::deliverUrlOutcomes() {
    // Asked every step, not only while this application has openers out: an
    // earlier world's may still end (and a platform with none answers at once).
    for (const UrlResult& r : platform_.finishedUrls()) {
        urlsOpening_ -= urlsOpening_ > 0 ? 1 : 0;
        urlOpened.raise(r.url, r.opened ? UrlOutcome::opened : UrlOutcome::failed);
    }
}

// --- Language ----------------------------------------------------------------

SystemLanguage Application::systemLanguage() const {
    return languageOverride_ ? *languageOverride_ : languageFromEnvironment();
}

SystemLanguage Application::languageFromLocale(std::string_view locale) {
    // "zh_TW.UTF-8@euro": the encoding and modifier say nothing about the language.
    locale = locale.substr(0, locale.find_first_of(".@"));
    // At most four lowered pieces are kept and the rest ignored: "zh_Hant_TW" gives "zh", "hant",
    // "tw" and a count of 3. An empty locale still fills parts[0], with an empty string.
    std::array<std::string, 4> parts;
    std::size_t count = 0;
    while (count < parts.size()) {
        const auto sep = locale.find_first_of("_-");
        parts[count++] = lowered(locale.substr(0, sep));
        if (sep == std::string_view::npos) {
            break;
        }
        locale.remove_prefix(sep + 1);
    }
    const std::string& language = parts[0];
    const bool letters = !language.empty() && std::all_of(language.begin(), language.end(),
                                                          [](char c) { return c >= 'a' && c <= 'z'; });
    if (!letters || language.size() > 3 || language == "c") {
        return SystemLanguage::English; // "", "C", "POSIX" and anything that is no language code
    }
    if (language == "zh") {
        // A script says more than a region ("zh_Hant_CN" is traditional).
        for (std::size_t i = 1; i < count; ++i) {
            if (parts[i] == "hans") {
                return SystemLanguage::ChineseSimplified;
            }
            if (parts[i] == "hant") {
                return SystemLanguage::ChineseTraditional;
            }
        }
        // Reached only when no piece names a script, so "zh_TW" is traditional here while
        // "zh_Hans_TW" has already returned simplified.
        for (std::size_t i = 1; i < count; ++i) {
            if (parts[i] == "cn" || parts[i] == "sg") {
                return SystemLanguage::ChineseSimplified;
            }
            if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo") {
                return SystemLanguage::ChineseTraditional;
            }
        }
        // Plain "zh", or a region not listed above such as "zh_US".
        return SystemLanguage::Chinese;
    }
    static constexpr std::pair<std::string_view, SystemLanguage> kCodes[] = {
        {"en", SystemLanguage::English}, {"ja", SystemLanguage::Japanese}, {"ko", SystemLanguage::Korean},
        {"fr", SystemLanguage::French},  {"de", SystemLanguage::German},   {"ru", SystemLanguage::Russian},
        {"ar", SystemLanguage::Arabic},  {"es", SystemLanguage::Spanish},  {"pt", SystemLanguage::Portuguese},
        {"it", SystemLanguage::Italian}, {"nl", SystemLanguage::Dutch},    {"pl", SystemLanguage::Polish},
        {"tr", SystemLanguage::Turkish},
    };
    for (const auto& [code, value] : kCodes) {
        if (language == code) {
            return value;
        }
    }
    // Looks like a language code but is not in the table, such as "sv" or the three-letter "deu".
    // Text that is no code at all became English earlier.
    return SystemLanguage::Other;
}

SystemLanguage Application::languageFromEnvironment() {
    // The first non-empty variable decides alone: LC_ALL=C gives English even when LANG is
    // de_DE.UTF-8.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const std::string value = environment(name); !value.empty()) {
            return languageFromLocale(value);
        }
    }
    return SystemLanguage::English;
}

RuntimePlatform Application::platform() const {
    return platform_.runtimePlatform();
}

// --- Folders and resources -------------------------------------------------------

std::string Application::defaultPersistentDataPath() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (const std::string xdg = environment("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
        // Only builds the path; the constructor creates the folder.
        return (fs::path(xdg) / "glintway").string();
    }
    std::string home = environment("HOME");
    if (home.empty()) {
        // The strings in `entry` point into `buffer`, so it must live until pw_dir has been copied
        // into `home`.
        std::array<char, 4096> buffer{};
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r returns 0 with a null `found` when the user has no entry, so both are tested.
        // Any failure leaves `home` empty for the next fallback.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) {
        // Last resort: the result then depends on the directory the process is running in.
        return (fs::current_path() / "glintway-data").string();
    }
    return (fs::path(home) / ".local" / "share" / "glintway").string();
}

std::string Application::resourcePath(std::string_view path) const {
    if (path.empty()) {
        throw ResourceError("resource path refused: empty");
    }
    // Joining with an absolute right-hand path would discard assetsPath_ altogether, so such a
    // path must be stopped before the join below.
    if (path.front() == '/') {
        throw ResourceError(fmt::format("resource path refused: \"{}\" is absolute", printable(path)));
    }
    // Resources stay inside the assets folder: no ".." anywhere.
    for (std::string_view rest = path;;) {
        const auto slash = rest.find('/');
        // Compares whole components: "a/../b" is refused, while "a/..b" is an ordinary name.
        if (rest.substr(0, slash) == "..") {
            throw ResourceError(
                fmt::format("resource path refused: \"{}\" climbs out with \"..\"", printable(path)));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return (fs::path(assetsPath_) / fs::path(path)).string();
}

std::vector<std::uint8_t> Application::loadResource(std::string_view path, std::size_t maxBytes) const {
    const std::string file = resourcePath(path);
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing a filesystem_error, so callers
    // get a ResourceError. Folders are turned away here as well.
    if (!fs::is_regular_file(file, ec)) {
        throw ResourceError(fmt::format("resource not found: \"{}\" ({})", printable(path), file));
    }
    // Builds the exception and leaves the throwing to the two places that use it.
    const auto tooLarge = [&](std::uintmax_t bytes) {
        return ResourceError(fmt::format("resource too large: \"{}\" ({}) has {} bytes, at most {} are read",
                                         printable(path), file, bytes, maxBytes));
    };
    // Rejects a large file before reading any of it. If the size cannot be had, the limit inside
    // the read loop still applies.
    if (const auto size = fs::file_size(file, ec); !ec && size > maxBytes) {
        throw tooLarge(size);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ResourceError(fmt::format("resource cannot be opened: \"{}\" ({})", printable(path), file));
    }
    std::vector<std::uint8_t> bytes;
    std::array<char, 64 * 1024> chunk{};
    // The final short read sets the fail state, but gcount still reports its bytes, so the tail is
    // added before the loop ends. A file of 100,000 bytes arrives as 65,536 and then 34,464.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        // The file may have grown since its size was looked at.
        if (got > maxBytes - bytes.size()) {
            // Reports the bytes read so far, which may be fewer than the file now holds.
            throw tooLarge(bytes.size() + got);
        }
        // Appending only after the check keeps bytes.size() at or below maxBytes, so the
        // subtraction in that check cannot wrap around.
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // A normal end of file also sets the fail state, so only bad() tells a real read error from
    // it.
    if (in.bad()) {
        throw ResourceError(fmt::format("resource cannot be read: \"{}\" ({})", printable(path), file));
    }
    return bytes;
}

// --- Screen --------------------------------------------------------------------

glm::ivec2 Application::screenSize() const {
    return platform_.screenSize();
}

// Passes the platform's answer on as it is, including an empty one; no copy of the frame is kept
// here.
std::optional<RgbImage> Application::readScreen() const {
    return platform_.readScreen();
}

} // namespace engine
