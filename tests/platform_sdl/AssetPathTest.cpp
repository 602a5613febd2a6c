/*
 * Checks which asset names count as staying below the assets folder, and that resolve joins an
 * accepted name to the folder with a slash but gives no value for a refused one.
 */
#include "platform/sdl/AssetPath.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(AssetPath, AcceptsOnlyNamesInsideTheAssetsFolder) {
    // `sprites/..` is refused although it climbs no higher than the folder itself, while a lone
    // dot segment passes.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"sprites/button.png", true}, {"sounds/move.wav", true},
        {"a/./b.png", true},          {"", false},
        {"/etc/passwd", false},       {"../secret", false},
        {"sprites/../../x", false},   {"sprites/..", false},
        {"\\\\server\\x", false},     {"C:\\x.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssetPath::isSafe(c.name), c.safe) << c.name;
    }
}

TEST(AssetPath, ResolvesUnderTheAssetsFolder) {
    EXPECT_EQ(AssetPath::resolve("/opt/glintway/assets", "sprites/button.png"),
              std::optional<std::string>("/opt/glintway/assets/sprites/button.png"));
    EXPECT_FALSE(AssetPath::resolve("/opt/glintway/assets", "../x"));
}

} // namespace
} // namespace engine
