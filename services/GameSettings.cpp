/*
 * Turns a JSON settings file into one checked GameSettings object held for the whole process. The
 * path runs from readFile, which accepts only a plain file of limited size, through parse, which
 * checks each field with a Reader, to the shared holder that current() hands out. Any fault on the
 * way is thrown as std::runtime_error naming the source, and the holder is filled only after
 * everything has passed. The first call of current() loads the file from the application's
 * resources unless settings were loaded before.
 */
#include "services/GameSettings.hpp"

#include "engine/Application.hpp"
#include "engine/World.hpp"
#include "services/LeaderboardUrl.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace glintway {

namespace {

using nlohmann::json;

// Null until the first load. A new load or a reset destroys the object held before, so a reference
// from current() must not be kept across either.
std::unique_ptr<GameSettings>& loaded() {
    static std::unique_ptr<GameSettings> settings;
    return settings;
}

// Compares with '0' to '9' directly, so no locale plays a part; an empty text does not count as
// digits.
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes from 0x80 up fail whether char is signed or not. An empty text passes, so callers go
// through text() first, which refuses it.
bool isPrintableAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Walks the document and reports faults with the file and the dotted field name.
class Reader {
public:
    // Keeps a reference and a view, so both the document and the source name must outlive the
    // reader.
    Reader(const json& root, std::string_view source) : root_(root), source_(source) {}

    // Never returning is what lets the callers use a value right after its check without another
    // branch.
    [[noreturn]] void fail(std::string_view field, std::string_view what) const {
        throw std::runtime_error(fmt::format("{}: setting \"{}\" {}", source_, field, what));
    }

    // Follows one key per dot: "vk.share" looks up "vk" in the root, then "share" in what it
    // found. A step into something that is not an object is reported as missing, under the full
    // dotted name. The reference returned points into the document.
    const json& node(std::string_view field) const {
        const json* at = &root_;
        std::string_view rest = field;
        for (;;) {
            const auto dot = rest.find('.');
            const std::string part(rest.substr(0, dot));
            if (!at->is_object() || !at->contains(part)) {
                fail(field, "is missing");
            }
            at = &(*at)[part];
            if (dot == std::string_view::npos) {
                return *at;
            }
            rest.remove_prefix(dot + 1);
        }
    }

    std::string text(std::string_view field) const { return textOf(node(field), field); }

    // Takes the value apart from its name because list items have no dotted path: addresses()
    // passes them with a label such as "shareImages[2]".
    std::string textOf(const json& value, std::string_view field) const {
        if (!value.is_string()) {
            fail(field, fmt::format("must be a text, not {}", value.type_name()));
        }
        auto s = value.get<std::string>();
        if (s.empty()) {
            fail(field, "must not be empty");
        }
        return s;
    }

    bool flag(std::string_view field) const {
        const json& value = node(field);
        if (!value.is_boolean()) {
            fail(field, fmt::format("must be true or false, not {}", value.type_name()));
        }
        return value.get<bool>();
    }

    // An exactLength of 0 accepts any length. The digits stay text, so leading zeros are kept and
    // no number can overflow.
    std::string digits(std::string_view field, std::size_t exactLength = 0) const {
        auto s = text(field);
        if (!isDigits(s) || (exactLength != 0 && s.size() != exactLength)) {
            fail(field, exactLength != 0 ? fmt::format("must be {} decimal digits", exactLength)
                                         : std::string("must be decimal digits"));
        }
        return s;
    }

    // An https address with a host and, when given, exactly `requiredPath`
    // after it. An endpoint gets its query appended, so it may carry none; an
    // address sent as a value (`query` allowed) may.
    std::string address(std::string_view field, std::string_view requiredPath = {},
                        bool query = false) const {
        return addressOf(node(field), field, requiredPath, query);
    }

    std::string addressOf(const json& value, std::string_view field, std::string_view requiredPath = {},
                          bool query = false) const {
        auto s = textOf(value, field);
        constexpr std::string_view scheme = "https://";
        // The opener's own check: what is accepted here is what it opens.
        if (!engine::Application::isAllowedUrl(s) || !s.starts_with(scheme)) {
            fail(field, "must be an https address");
        }
        if (!requiredPath.empty()) {
            const std::string_view rest = std::string_view(s).substr(scheme.size());
            const auto slash = rest.find_first_of("/?#");
            const std::string_view afterHost =
                slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
            const auto end = afterHost.find_first_of("?#");
            if (afterHost.substr(0, end) != requiredPath || (!query && end != std::string_view::npos)) {
                fail(field, fmt::format("must be https://HOST{}{}", requiredPath,
                                        query ? " (a query may follow)" : ""));
            }
        }
        return s;
    }

    // A text made of two parts joined by `separator` ("pub~app", "pub/unit").
    std::string joined(std::string_view field, char separator) const {
        auto s = text(field);
        const auto at = s.find(separator);
        // Both parts must have content: "pub~" has its separator at 3, and 3 + 1 equals the size,
        // so it is refused, as is "~app" with the separator at 0.
        if (at == std::string::npos || at == 0 || at + 1 == s.size() || !isPrintableAscii(s)) {
            fail(field, fmt::format("must be two parts joined by \"{}\"", separator));
        }
        return s;
    }

    std::array<std::string, 4> addresses(std::string_view field) const {
        const json& value = node(field);
        if (!value.is_array() || value.size() != 4) {
            fail(field, "must be a list of 4 addresses");
        }
        std::array<std::string, 4> out;
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = addressOf(value[i], fmt::format("{}[{}]", field, i));
        }
        return out;
    }

    // Since each character must be printable ASCII, the byte count compared here is also the
    // character count.
    std::string salt(std::string_view field, std::size_t length) const {
        auto s = text(field);
        if (s.size() != length || !isPrintableAscii(s)) {
            fail(field, fmt::format("must be {} ASCII characters", length));
        }
        return s;
    }

private:
    const json& root_;
    std::string_view source_;
};

} // namespace

// Stops at the first fault, so the order of the reads decides which one is reported. The result is
// built in a local object and returned only when every field has passed.
GameSettings GameSettings::parse(std::string_view text, std::string_view source) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // Not only syntax: a number too large for a double ("1e400") is
        // reported as out_of_range, which is no std::runtime_error.
        throw std::runtime_error(fmt::format("{}: not valid JSON: {}", source, e.what()));
    }
    if (!root.is_object()) {
        throw std::runtime_error(fmt::format("{}: must hold a JSON object", source));
    }
    const Reader r(root, source);
    GameSettings s;
    s.facebookAppId = r.digits("facebook.appId", 15);
    s.facebookFeedDialog = r.address("facebook.feedDialog", "/dialog/feed");
    s.facebookHomePage = r.address("facebook.homePage", "/", true);
    s.facebookProfile = r.text("facebook.profile");
    s.twitterTweetIntent = r.address("twitter.tweetIntent", "/intent/tweet");
    s.twitterAccount = r.text("twitter.account");
    // A lone "@" is refused by the size test, which also runs before front() is used.
    if (s.twitterAccount.size() < 2 || s.twitterAccount.front() != '@') {
        r.fail("twitter.account", "must be an account name with its leading \"@\"");
    }
    s.vkShare = r.address("vk.share", "/share.php");
    s.appStoreId = r.digits("appStore.id");
    s.appStorePagePrefix = r.address("appStore.pagePrefix");
    s.storeGamePage = r.address("store.gamePage");
    s.storeDeveloperPage = r.address("store.developerPage");
    s.googlePlayId = r.text("store.googlePlayId");
    s.shareImages = r.addresses("shareImages");
    s.shareImagesCn = r.addresses("shareImagesCn");
    s.analyticsProductId = r.text("analytics.productId");
    s.analyticsJournal = r.flag("analytics.journal");
    s.adsEnabled = r.flag("ads.enabled");
    s.adsAppId = r.joined("ads.appId", '~');
    s.adsBannerUnitId = r.joined("ads.bannerUnitId", '/');
    s.adsInterstitialUnitId = r.joined("ads.interstitialUnitId", '/');
    s.adsRewardedUnitId = r.joined("ads.rewardedUnitId", '/');
    {
        // Read through node() rather than text(), so an empty string is left for
        // LeaderboardUrl::check to judge. What is stored is the form that check returns, not the
        // text as written in the file.
        const json& url = r.node("leaderboard.url");
        if (!url.is_string()) {
            r.fail("leaderboard.url", fmt::format("must be a text, not {}", url.type_name()));
        }
        if (Result<std::string> normal = LeaderboardUrl::check(url.get<std::string>())) {
            s.leaderboardUrl = std::move(normal).value();
        } else {
            r.fail("leaderboard.url", normal.error().message);
        }
    }
    s.nameSalt = r.salt("salts.name", kNameSaltLength);
    s.scoreSalt = r.salt("salts.score", kScoreSaltLength);
    s.goldSalt = r.salt("salts.gold", kGoldSaltLength);
    if (s.scoreSalt == s.goldSalt) {
        r.fail("salts.gold", "must differ from salts.score");
    }
    return s;
}

void GameSettings::loadFromText(std::string_view text, std::string_view source) {
    // parse() throws before the holder is assigned, so a faulty text leaves the settings loaded
    // earlier in place.
    loaded() = std::make_unique<GameSettings>(parse(text, source));
}

namespace {

// Closes the descriptor however the read ends.
struct FileDescriptor {
    // A negative value means nothing to close. The struct must not be copied, as each copy would
    // close the same descriptor.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Names the kind for the error message; called only after a regular file has been ruled out.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a plain file";
}

} // namespace

std::string GameSettings::readFile(const std::string& path) {
    // Not blocking: a pipe in the file's place must not hang the start.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        throw std::runtime_error(fmt::format("{}: cannot be opened: {}", path, std::strerror(errno)));
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the very one read below
    // even if the path is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0) {
        throw std::runtime_error(fmt::format("{}: cannot be read: {}", path, std::strerror(errno)));
    }
    // Opening a folder read-only succeeds on POSIX systems, so it is turned away here and not by
    // open().
    if (!S_ISREG(info.st_mode)) {
        throw std::runtime_error(fmt::format("{}: is {}, not a settings file", path, kindOf(info.st_mode)));
    }
    const auto tooLarge = [&](std::uintmax_t bytes) {
        return std::runtime_error(fmt::format("{}: too large ({} bytes; a settings file has at most {})",
                                              path, bytes, kMaxFileBytes));
    };
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) {
        throw tooLarge(static_cast<std::uintmax_t>(info.st_size));
    }
    // Read to one byte past the limit: the file may have grown since.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        // One read may return fewer bytes than asked for, so the loop goes on until end of file or
        // a full buffer. A call interrupted by a signal is repeated.
        const ssize_t n = ::read(file.fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::runtime_error(fmt::format("{}: cannot be read: {}", path, std::strerror(errno)));
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // A file that grew fills the extra byte, so the size reported here is the limit plus one, not
    // the file's full size.
    if (got > kMaxFileBytes) {
        throw tooLarge(got);
    }
    text.resize(got);
    return text;
}

void GameSettings::load(const std::string& path) {
    // The path doubles as the source name, so parse faults name the file too.
    loadFromText(readFile(path), path);
}

const GameSettings& GameSettings::current() {
    // If loading throws, the holder stays empty and the next call tries again. Loading here needs
    // a current World; settings loaded beforehand do without it.
    if (!loaded()) {
        load(engine::World::current().application().resourcePath(kFileName));
    }
    return *loaded();
}

bool GameSettings::isLoaded() {
    return loaded() != nullptr;
}

void GameSettings::resetForTests() {
    // The next current() reads the resource file again unless other settings are loaded first.
    loaded().reset();
}

} // namespace glintway
