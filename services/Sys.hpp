#pragma once

#include "engine/Component.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// Class-level utilities: the saved profile with its salted digests, the first
// values of preference keys, a few angle helpers, the share addresses and the
// store links. The component itself does nothing; it may sit on a scene object.
class Sys : public engine::Component {
public:
    // --- Saved profile ------------------------------------------------------
    // Stores OvGlobals::playerName with its digest and marks the name changed.
    static void SaveName();
    // Marks the current best score as sent and stores it with its digest.
    static void SaveSendScore();
    // Makes `gold` the best score and stores it under "Gold" with its digest.
    static void SaveCoin(std::int32_t gold);
    // Makes `gold` the best score (SaveCoin) and rewrites "SystemHash" over it
    // and the last sent score, so the next Load still verifies. The send state
    // is kept: the new best can be sent once.
    static void SaveBestScore(std::int32_t gold);
    // Loads and checks the profile; on a mismatch resets it. 1 when stored
    // values failed the check on a call that was not the first ever, else 0.
    // Either way the score keeper's "HiScore" is made the profile's best, so
    // the menu and the score screen show one best.
    static std::int32_t Load();
    // "HiScore" (when there is one) set to the profile's best score.
    static void AlignBestScore();

    // --- Preference keys ----------------------------------------------------
    // Gives `name` the value `val` only when the key is absent: type 0 an int,
    // 1 a float, 2 the text, anything else the int 0. A value that does not
    // parse throws std::runtime_error and leaves the key absent.
    static void InitLine(const std::string& name, const std::string& val, std::int32_t type);

    // --- Math ---------------------------------------------------------------
    // Compass direction: 0 degrees is +y, 90 is +x.
    [[nodiscard]] static glm::vec2 AngleToVector2(float angle);
    [[nodiscard]] static std::int32_t BoolToInt(bool val);
    // Sine-eased interpolation, t clamped to [0, 1].
    [[nodiscard]] static float SmoothLerp(float a, float b, float t);
    // The angle's size snapped to a multiple of `step` less its whole turns, signed as the angle.
    [[nodiscard]] static float StepAngle(float angle, float step);

    // --- Sharing ------------------------------------------------------------
    // Share pictures for most languages and for simplified Chinese, from the
    // settings on first use.
    inline static std::vector<std::string> shareImages;
    inline static std::vector<std::string> shareImages_cn;

    // The digits in groups of three from the right, joined by single spaces.
    [[nodiscard]] static std::string NormalizeTextScore(const std::string& score);
    // One picture drawn at random from the list of the current language.
    [[nodiscard]] static std::string GetShareImage();
    // Opens the Facebook feed dialog with a picture; `appId` goes in as it is.
    static void ShareFacebook(const std::string& appId, const std::string& url, const std::string& title,
                              const std::string& caption, const std::string& description);
    // Opens the VK share page with a picture.
    static void ShareVk(const std::string& url, const std::string& title, const std::string& description);
    // Query-value escaping of the share addresses: space as "+", control
    // bytes, bytes from 0x7f and the reserved characters as lowercase %xx,
    // every other byte as it is.
    [[nodiscard]] static std::string EscapeURL(std::string_view text);

    // --- Store links ----------------------------------------------------------
    // Mark the link used ("rate_game_icon" / "more_game_icon") the first time,
    // then open the game's store page / the maker's page.
    static void RateGame();
    static void MoreGame();
    // Set when a link's flag has just been stored; the badges of the menus
    // (RateGameIcon::shouldUpdate, MoreGameIcon::shouldUpdate) are these.
    inline static bool rateGameIconShouldUpdate = false;
    inline static bool moreGameIconShouldUpdate = false;

private:
    static void LoadShareImages();
    static void MarkLinkUsed(const char* key, bool& shouldUpdate);

    [[nodiscard]] static std::string NameDigest(const std::string& playerName);
    [[nodiscard]] static std::string ScoreDigest(std::int32_t bestScore, std::int32_t lastSendedScore);
    [[nodiscard]] static std::string GoldDigest(std::int32_t gold);
};

} // namespace glintway
