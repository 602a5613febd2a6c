#pragma once

#include "engine/Component.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace glintway {

// Class-level utilities: the saved profile with its salted digests, the first
// values of preference keys and a few angle helpers. The component itself
// does nothing; it may sit on a scene object.
class Sys : public engine::Component {
public:
    // --- Saved profile ------------------------------------------------------
    // Stores OvGlobals::playerName with its digest and marks the name changed.
    static void SaveName();
    // Marks the current best score as sent and stores it with its digest.
    static void SaveSendScore();
    // Makes `gold` the best score and stores it under "Gold" with its digest.
    static void SaveCoin(std::int32_t gold);
    // Loads and checks the profile; on a mismatch resets it. 1 when stored
    // values failed the check on a call that was not the first ever, else 0.
    static std::int32_t Load();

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

private:
    [[nodiscard]] static std::string NameDigest(const std::string& playerName);
    [[nodiscard]] static std::string ScoreDigest(std::int32_t bestScore, std::int32_t lastSendedScore);
    [[nodiscard]] static std::string GoldDigest(std::int32_t gold);
};

} // namespace glintway
