#pragma once

#include "engine/Color.hpp"

namespace glintway {

// Colours, sprites and sizes of the menus, in one place so the screens match.
// Canvas units: the canvas's short side is 1080 units (at least 1080 x 1920
// on a portrait screen, 1920 x 1080 on a landscape one); the top 150 units
// are kept free for the house-ad banner.
struct SceneStyle {
    static constexpr float kBannerHeight = 150.0f;
    // The short side of every control a finger taps: 44 CSS pixels on a
    // 390 x 844 phone are 122 units.
    static constexpr float kTapTarget = 128.0f;

    // Panels and text.
    static constexpr engine::Color kShade{0.02f, 0.03f, 0.08f, 0.62f};
    static constexpr engine::Color kCard = engine::Color::fromBytes(32, 38, 66, 248);
    static constexpr engine::Color kCardEdge = engine::Color::fromBytes(88, 100, 160, 255);
    static constexpr engine::Color kText{0.97f, 0.97f, 1.0f, 1.0f};
    static constexpr engine::Color kSoftText = engine::Color::fromBytes(196, 204, 232);
    static constexpr engine::Color kAccent = engine::Color::fromBytes(255, 206, 84);
    static constexpr engine::Color kTitleGlow{0.0f, 0.0f, 0.0f, 0.45f};

    // Buttons (tints of the white button sprites).
    static constexpr engine::Color kPlayColour = engine::Color::fromBytes(240, 80, 92);
    static constexpr engine::Color kPlayShape = engine::Color::fromBytes(58, 132, 246);
    static constexpr engine::Color kReplay = engine::Color::fromBytes(46, 184, 110);
    static constexpr engine::Color kNeutral = engine::Color::fromBytes(78, 90, 140);
    static constexpr engine::Color kConfirm = engine::Color::fromBytes(46, 184, 110);
    static constexpr engine::Color kCancel = engine::Color::fromBytes(104, 112, 150);
    static constexpr engine::Color kFacebook = engine::Color::fromBytes(59, 89, 182);
    static constexpr engine::Color kTwitter = engine::Color::fromBytes(29, 150, 224);
    static constexpr engine::Color kVk = engine::Color::fromBytes(70, 118, 168);
    static constexpr engine::Color kDaily = engine::Color::fromBytes(226, 132, 38);

    // The name keyboard: light keys with the keyboard's own grey labels.
    static constexpr engine::Color kKeyboardPanel = engine::Color::fromBytes(212, 217, 230);
    static constexpr engine::Color kKey = engine::Color::fromBytes(250, 251, 255);
    static constexpr engine::Color kKeyAction = engine::Color::fromBytes(188, 196, 214);
    static constexpr engine::Color kKeyOk = engine::Color::fromBytes(46, 184, 110);
    static constexpr engine::Color kField = engine::Color::fromBytes(255, 255, 255);
    static constexpr engine::Color kFieldText = engine::Color::fromBytes(40, 44, 60);
    static constexpr engine::Color kPlaceholder = engine::Color::fromBytes(150, 156, 176);

    // Sprites drawn by tools/spritegen.
    static constexpr const char* kButtonLarge = "sprites/button_large.png";
    static constexpr const char* kButtonLargePressed = "sprites/button_large_pressed.png";
    static constexpr const char* kButtonMedium = "sprites/button_medium.png";
    static constexpr const char* kButtonMediumPressed = "sprites/button_medium_pressed.png";
    static constexpr const char* kButtonRound = "sprites/button_round.png";
    static constexpr const char* kButtonRoundPressed = "sprites/button_round_pressed.png";
    static constexpr const char* kBadgeRate = "sprites/badge_rate.png";
    static constexpr const char* kBadgeMore = "sprites/badge_more.png";
    static constexpr const char* kShiftIcon = "sprites/shift.png";
    static constexpr const char* kPauseIcon = "sprites/pause.png";
    // White shapes tinted by the Image colour: the runner's three shapes.
    static constexpr const char* kShapeCube = "sprites/shape_cube.png";
    static constexpr const char* kShapeSphere = "sprites/shape_sphere.png";
    static constexpr const char* kShapeTetra = "sprites/shape_tetra.png";
    static constexpr const char* kArrowIcon = "sprites/arrow.png";

    // Font sizes. No text is drawn smaller than kLeastTextSize: 12 pixels on
    // the smallest window the game lays out, 320 x 480 (0.25 pixels a unit).
    static constexpr float kLeastTextSize = 48.0f;
    // Heights that hold one and two lines of it at every scale (lines are
    // about 1.2 times the font, rounded up to whole pixels).
    static constexpr float kOneLine = 64.0f;
    static constexpr float kTwoLines = 124.0f;
    static constexpr float kTitleSize = 150.0f;
    static constexpr float kHeadingSize = 76.0f;
    static constexpr float kBodySize = 50.0f;
    static constexpr float kButtonSize = 60.0f;
    static constexpr float kSmallButtonSize = 48.0f;
    static constexpr float kNumberSize = 104.0f;
};

} // namespace glintway
