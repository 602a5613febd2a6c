/*
 * Keeps the player's profile in the preferences store beside salted digests, and supplies
 * first-time key values, angle maths, share addresses and store links. The live profile sits in
 * the static fields of OvGlobals: the save methods write those values with digests, and Load reads
 * them back, recomputes the digests and resets everything on a mismatch. Sharing copies its
 * picture lists from the settings once, picks one by language, escapes the values and opens the
 * address through the current world. Everything here except the pure maths and text helpers needs
 * a current world or current settings in place.
 */
#include "services/Sys.hpp"

#include "engine/World.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "utils/MD5.hpp"
#include "utils/Saturating.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace glintway {

namespace {

// Looked up afresh on every use, so the store is the one of the world that is current now. Don't
// keep the reference beyond that world.
engine::PreferencesStore& prefs() {
    return engine::World::current().preferences();
}

// Accepts the text only when the number fills all of it: "12" parses, while "12.5" or "12a" as an
// int stops early and throws, as do an empty text and a leading space or "+". The outcome does not
// depend on the locale.
template <class T>
T parseNumber(const std::string& name, const std::string& val, const char* kind) {
    T out{};
    const char* first = val.data();
    const char* last = first + val.size();
    const auto [end, ec] = std::from_chars(first, last, out);
    // Tested first so that a well-formed number that doesn't fit, such as 3000000000 for an int,
    // gets its own message instead of being called malformed.
    if (ec == std::errc::result_out_of_range) {
        throw std::runtime_error(
            fmt::format("InitLine \"{}\": \"{}\" is out of range for {}", name, val, kind));
    }
    if (ec != std::errc() || end != last) {
        throw std::runtime_error(fmt::format("InitLine \"{}\": \"{}\" is not {}", name, val, kind));
    }
    return out;
}

} // namespace

// --- Digests -------------------------------------------------------------------

std::string Sys::NameDigest(const std::string& playerName) {
    // The salt is part of the digested text, so changing it in the settings makes Load reject
    // profiles saved before. The same holds for the other two digests.
    return MD5::MD5Sum(playerName + GameSettings::current().nameSalt);
}

// Covers two values at once: when either changes, "SystemHash" has to be written again or the next
// Load fails.
std::string Sys::ScoreDigest(std::int32_t bestScore, std::int32_t lastSendedScore) {
    return MD5::MD5Sum(std::to_string(bestScore) + std::to_string(lastSendedScore) +
                       GameSettings::current().scoreSalt);
}

std::string Sys::GoldDigest(std::int32_t gold) {
    return MD5::MD5Sum(std::to_string(gold) + GameSettings::current().goldSalt);
}

// --- Profile -------------------------------------------------------------------

void Sys::SaveName() {
    auto& p = prefs();
    p.setString("PlayerName", OvGlobals::playerName);
    p.setString("PlayerNameHash", NameDigest(OvGlobals::playerName));
    p.setInt("NameChanged", 1);
    OvGlobals::nameChanged = 1;
}

void Sys::SaveSendScore() {
    auto& p = prefs();
    // Must come before the digest, which is taken over both scores. With a best of 120, both
    // become 120 and the digested text is "120120" plus the salt.
    OvGlobals::lastSendedScore = OvGlobals::bestScore;
    p.setString("PlayerName", OvGlobals::playerName);
    p.setInt("PlayerLastSendedScore", OvGlobals::lastSendedScore);
    p.setString("SystemHash", ScoreDigest(OvGlobals::bestScore, OvGlobals::lastSendedScore));
}

// Leaves "SystemHash" alone although that digest covers the best score too. A caller that changes
// the score must rewrite it afterwards, as SaveBestScore does; Load gets by because it passes the
// 0 already digested.
void Sys::SaveCoin(std::int32_t gold) {
    auto& p = prefs();
    OvGlobals::bestScore = gold;
    p.setInt("Gold", OvGlobals::bestScore);
    p.setString("SystemHash2", GoldDigest(gold));
}

void Sys::SaveBestScore(std::int32_t gold) {
    SaveCoin(gold);
    prefs().setString("SystemHash", ScoreDigest(OvGlobals::bestScore, OvGlobals::lastSendedScore));
}

std::int32_t Sys::Load() {
    auto& p = prefs();
    // The count from before this call is kept for the return value; the counter goes up whether or
    // not the profile passes the check.
    const std::int32_t previousCalls = p.getInt("counter", 0);
    p.setInt("counter", Saturating::increment(previousCalls));

    // The fields are filled before the check because the digests are computed from them; after a
    // mismatch the reset below overwrites them.
    OvGlobals::bestScore = p.getInt("Gold", 0);
    OvGlobals::lastSendedScore = p.getInt("PlayerLastSendedScore", 0);
    OvGlobals::nameChanged = p.getInt("NameChanged", 0);
    OvGlobals::playerName = p.getString("PlayerName", "Player");

    const std::string nameHash = p.getString("PlayerNameHash", "");
    const std::string goldHash = p.getString("SystemHash2", "");
    const std::string scoreHash = p.getString("SystemHash", "");

    // Checked in this order, stopping at the first mismatch.
    const bool intact = nameHash == NameDigest(OvGlobals::playerName) &&
                        goldHash == GoldDigest(OvGlobals::bestScore) &&
                        scoreHash == ScoreDigest(OvGlobals::bestScore, OvGlobals::lastSendedScore);
    if (intact) {
        AlignBestScore();
        return 0;
    }

    // Any mismatch resets the whole profile, not only the value that failed.
    OvGlobals::playerName = "Player";
    // The scores are zeroed before SaveSendScore runs, so its digest is taken over 0 and 0 and
    // agrees with the "Gold" that SaveCoin(0) stores. The next Load then passes.
    OvGlobals::bestScore = 0;
    OvGlobals::lastSendedScore = 0;
    OvGlobals::nameChanged = 0;
    p.setString("PlayerName", "Player");
    p.setString("PlayerNameHash", NameDigest("Player"));
    p.setInt("NameChanged", 1);
    SaveSendScore();
    SaveCoin(0);
    AlignBestScore();
    // A new store has no digests yet and goes through the same reset, but previousCalls is 0
    // there, so it isn't reported as a failed check.
    return previousCalls != 0 ? 1 : 0;
}

void Sys::AlignBestScore() {
    // "Gold" is the best the digests vouch for; the menu's "HiScore" has no
    // digest, so it cannot be truer. After a reset both show 0, and a store in
    // which they differ (an older version raised only "HiScore") shows one
    // best everywhere. From here on a run raises both in the same step.
    auto& p = prefs();
    // An absent "HiScore" stays absent, and an equal one is not written again.
    if (p.hasKey("HiScore") && p.getInt("HiScore", 0) != OvGlobals::bestScore) {
        p.setInt("HiScore", OvGlobals::bestScore);
    }
}

// --- Preference keys -----------------------------------------------------------

void Sys::InitLine(const std::string& name, const std::string& val, std::int32_t type) {
    auto& p = prefs();
    // A value already stored wins, so calling this at every start never overwrites what the player
    // has.
    if (p.hasKey(name)) {
        return;
    }
    switch (type) {
    case 0:
        // Parsing finishes before setInt is entered, so a throw stores nothing.
        p.setInt(name, parseNumber<std::int32_t>(name, val, "a decimal int"));
        break;
    case 1:
        p.setFloat(name, parseNumber<float>(name, val, "a number"));
        break;
    case 2:
        p.setString(name, val);
        break;
    default:
        // The text is ignored here, so it can't fail to parse.
        p.setInt(name, 0);
        break;
    }
}

// --- Math ----------------------------------------------------------------------

namespace {
constexpr float kDegToRad = 0.01745329f;
constexpr float kHalfPi = 1.570796f;
constexpr float kPi = 3.14159265f;
} // namespace

// Sine gives x and cosine y, the reverse of the usual maths order, which makes angles run
// clockwise from +y: 180 gives about (0, -1).
glm::vec2 Sys::AngleToVector2(float angle) {
    const float r = angle * kDegToRad;
    return {std::sin(r), std::cos(r)};
}

std::int32_t Sys::BoolToInt(bool val) {
    return val ? 1 : 0;
}

float Sys::SmoothLerp(float a, float b, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Maps t from [0, 1] to [-pi/2, pi/2], where the sine climbs from -1 to 1; the next step
    // rescales that to [0, 1]. For t = 0.25 the sine is about -0.707 and s about 0.146, so 0 to 10
    // gives about 1.46.
    const float u = -kHalfPi + kPi * t;
    const float s = (std::sin(u) + 1.0f) * 0.5f;
    return a + (b - a) * s;
}

// Works on the size and puts the sign back last, so -100 with step 45 mirrors 100 and gives -90.
// The step must not be zero, or the result is not a number.
float Sys::StepAngle(float angle, float step) {
    const float m = std::fabs(angle);
    // Halves go to the even neighbour (the default rounding mode).
    const float q = std::nearbyint(m / step);
    // Whole turns are counted on the unrounded size. 400 with step 45 snaps to 405 and loses one
    // turn, giving 45; 350 snaps to 360 with no turn to take off, so 360 itself can come back.
    const float w = std::floor(m / 360.0f);
    const float sign = angle >= 0.0f ? 1.0f : -1.0f;
    return sign * (q * step - w * 360.0f);
}

// --- Sharing -------------------------------------------------------------------

std::string Sys::NormalizeTextScore(const std::string& score) {
    // Insertions from the right leave the positions on their left valid.
    std::string out = score;
    const std::size_t n = score.size();
    // Runs once per gap between groups, so no space lands in front: seven digits give two gaps, at
    // 4 and then 1, turning "1234567" into "1 234 567". Three characters or fewer stay unchanged.
    for (std::size_t i = 1; (n + 2) / 3 > i; ++i) {
        out.insert(n - 3 * i, 1, ' ');
    }
    return out;
}

void Sys::LoadShareImages() {
    // One filled list is enough to count as loaded, so later changes to the settings don't reach
    // the lists.
    if (!shareImages.empty() || !shareImages_cn.empty()) {
        return;
    }
    const GameSettings& settings = GameSettings::current();
    shareImages.assign(settings.shareImages.begin(), settings.shareImages.end());
    shareImages_cn.assign(settings.shareImagesCn.begin(), settings.shareImagesCn.end());
}

std::string Sys::GetShareImage() {
    LoadShareImages();
    const auto& list =
        GTXTStorageLoc::GetLanguage() == GTXTStorageLoc::ELanguage::zh ? shareImages_cn : shareImages;
    // Leaves the picture empty in the address instead of drawing from an empty range.
    if (list.empty()) {
        return {};
    }
    const auto count = static_cast<std::int32_t>(list.size());
    return list[static_cast<std::size_t>(engine::World::current().random().range(0, count))];
}

std::string Sys::EscapeURL(std::string_view text) {
    constexpr std::string_view kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 would be negative and miss the upper test. Each
        // byte of a UTF-8 character is escaped by itself, so "é" becomes "%c3%a9".
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            // A real "+" is among the reserved characters and becomes "%2b", so the two stay
            // distinct: "a b+c" gives "a+b%2bc".
            out += '+';
        } else if (u < 0x20 || u >= 0x7f || kReserved.find(c) != std::string_view::npos) {
            out += fmt::format("%{:02x}", u);
        } else {
            out += c;
        }
    }
    return out;
}

void Sys::ShareFacebook(const std::string& appId, const std::string& url, const std::string& title,
                        const std::string& caption, const std::string& description) {
    const GameSettings& settings = GameSettings::current();
    const std::string picture = GetShareImage();
    const std::string address = settings.facebookFeedDialog + "?app_id=" + appId + "&link=" + EscapeURL(url) +
                                "&name=" + EscapeURL(title) + "&caption=" + EscapeURL(caption) +
                                "&description=" + EscapeURL(description) + "&picture=" + EscapeURL(picture) +
                                "&redirect_uri=" + EscapeURL(settings.facebookHomePage);
    engine::World::current().application().openUrl(address);
}

void Sys::ShareVk(const std::string& url, const std::string& title, const std::string& description) {
    const GameSettings& settings = GameSettings::current();
    const std::string picture = GetShareImage();
    const std::string address = settings.vkShare + "?url=" + EscapeURL(url) + "&title=" + EscapeURL(title) +
                                "&description=" + EscapeURL(description) + "&image=" + EscapeURL(picture) +
                                "&noparse=true";
    engine::World::current().application().openUrl(address);
}

// --- Store links -----------------------------------------------------------------

void Sys::MarkLinkUsed(const char* key, bool& shouldUpdate) {
    auto& p = prefs();
    // The update flag is raised only on the change from unused to used; later calls leave both the
    // store and the flag as they are.
    if (p.getInt(key, 0) == 0) {
        p.setInt(key, 1);
        shouldUpdate = true;
    }
}

void Sys::RateGame() {
    MarkLinkUsed("rate_game_icon", rateGameIconShouldUpdate);
    engine::World::current().application().openUrl(GameSettings::current().storeGamePage);
}

void Sys::MoreGame() {
    MarkLinkUsed("more_game_icon", moreGameIconShouldUpdate);
    engine::World::current().application().openUrl(GameSettings::current().storeDeveloperPage);
}

} // namespace glintway
