#include "GameplayFixture.hpp"

#include "engine/MeshRenderer.hpp"
#include "engine/Transform.hpp"

#include <array>
#include <cmath>
#include <string>

namespace glintway {
namespace {

class TrackTest : public GameplayFixture {
protected:
    // Yaw of a tile in degrees, in (-180, 180].
    static float yawOf(const engine::GameObject& tile) {
        float y = tile.transform().eulerAngles().y;
        if (y > 180.0f) {
            y -= 360.0f;
        }
        return std::round(y);
    }
    static bool isStraight(const engine::GameObject& tile) {
        return tile.name().find(WallManager::kStraightTileName) != std::string::npos;
    }
};

TEST_F(TrackTest, TenTilesOneAndAHalfSecondsAfterTheFirstFrameAndNeverMore) {
    step(); // the controller's first frame starts the generator
    stepSeconds(1.5 - kFrame);
    EXPECT_EQ(game().getWallTiles().size(), 9u);
    EXPECT_FALSE(game().getGameCanStart());
    step();
    EXPECT_EQ(game().getWallTiles().size(), 10u);
    EXPECT_TRUE(game().getGameCanStart());
    for (int i = 0; i < 600; ++i) {
        step();
        ASSERT_EQ(game().getWallTiles().size(), 10u);
    }
}

TEST_F(TrackTest, FlownInTilesSitExactlyOnTheTrackAtFullSize) {
    // Where each tile is placed, before its own first frame raises it.
    stepPerTick();
    std::vector<glm::vec3> placed;
    for (int i = 0; i < 480; ++i) {
        step();
        const auto& tiles = game().getWallTiles();
        if (tiles.size() > placed.size()) {
            placed.push_back(tiles.back()->transform().position());
            // Drawn this step, before its fly-in starts: it must not show whole.
            EXPECT_EQ(tiles.back()->transform().localScale(), glm::vec3(0.0f)) << placed.size();
        }
    }
    ASSERT_EQ(placed.size(), 10u);
    stepSeconds(0.5); // the last tile's fly-in is over
    const auto& tiles = game().getWallTiles();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->transform().position(), placed[i]) << i;
        EXPECT_EQ(placed[i].y, 0.0f);
        EXPECT_EQ(tiles[i]->transform().localScale(), glm::vec3(1.0f)) << i;
    }
}

struct SeedCase {
    std::uint64_t seed;
    bool colorMode;
    // "Seed12345Colour": the test's name in gtest and ctest alike.
    [[nodiscard]] std::string name() const {
        return "Seed" + std::to_string(seed) + (colorMode ? "Colour" : "Shape");
    }
    friend void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name(); }
};

class TrackShapeTest : public TrackTest, public ::testing::WithParamInterface<SeedCase> {};

// A long track laid by the generator's own steps, checked stretch by stretch.
TEST_P(TrackShapeTest, StaircaseOfStretchesWithOneGateEachInTheAllowedPlaces) {
    rebuild(GetParam().seed);
    game().colorMode = GetParam().colorMode;
    game().setup();
    constexpr int kTiles = 6000;
    for (int i = 0; i < kTiles; ++i) {
        game().generateRaceTrack();
    }
    const auto& tiles = game().getWallTiles();
    ASSERT_EQ(tiles.size(), static_cast<std::size_t>(kTiles));

    // Consecutive tiles are one unit apart, towards -X or +Z, all at ground level.
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        const glm::vec3 step = tiles[i]->transform().position() - tiles[i - 1]->transform().position();
        ASSERT_TRUE(step == glm::vec3(-1, 0, 0) || step == glm::vec3(0, 0, 1)) << "tile " << i;
    }
    EXPECT_EQ(tiles[0]->transform().position(), glm::vec3(0.0f));

    // The first stretch: 5 to 8 straight tiles along -X, yaw 0, no gate.
    std::size_t i = 0;
    while (i < tiles.size() && isStraight(*tiles[i])) {
        EXPECT_EQ(tiles[i]->transform().position(), glm::vec3(-static_cast<float>(i), 0, 0));
        EXPECT_EQ(yawOf(*tiles[i]), 0.0f);
        EXPECT_FALSE(tiles[i]->getComponent<WallManager>()->hasGate());
        ++i;
    }
    EXPECT_GE(i, 5u);
    EXPECT_LE(i, 8u);

    std::array<int, 3> kinds{};
    std::array<int, 4> lengths{}; // stretches of 5, 6, 7, 8
    float lastCorner = -90.0f;
    int stretches = 0;
    while (i < tiles.size()) {
        // A corner, turning alternately to +Z (+90) and back to -X (-90).
        ASSERT_FALSE(isStraight(*tiles[i])) << "tile " << i;
        const float corner = yawOf(*tiles[i]);
        EXPECT_EQ(corner, -lastCorner) << "tile " << i;
        lastCorner = corner;
        EXPECT_FALSE(tiles[i]->getComponent<WallManager>()->hasGate());
        const float straightYaw = corner > 0.0f ? 90.0f : 0.0f;
        std::size_t k = 0; // straight tiles after the corner
        int gates = 0;
        std::size_t gateAt = 0;
        while (i + 1 + k < tiles.size() && isStraight(*tiles[i + 1 + k])) {
            const engine::GameObject& t = *tiles[i + 1 + k];
            EXPECT_EQ(yawOf(t), straightYaw);
            if (const WallManager* w = t.getComponent<WallManager>(); w->hasGate()) {
                ++gates;
                gateAt = k + 1;
                ++kinds[static_cast<std::size_t>(GetParam().colorMode ? static_cast<int>(w->getColor())
                                                                      : static_cast<int>(w->getForm()))];
            }
            ++k;
        }
        const bool complete = i + 1 + k < tiles.size();
        if (complete) {
            const std::size_t n = k + 1; // the corner counts as the stretch's first tile
            ASSERT_GE(n, 5u);
            ASSERT_LE(n, 8u);
            ++lengths[n - 5];
            EXPECT_EQ(gates, 1) << "stretch at tile " << i;
            // Never the first straight tile, never the last two.
            EXPECT_GE(gateAt, 2u);
            EXPECT_LE(gateAt, n - 3);
            ++stretches;
        }
        i += 1 + k;
    }
    EXPECT_GT(stretches, 300);
    for (int count : lengths) {
        EXPECT_GT(count, stretches / 6) << "every length from 5 to 8 occurs";
    }
    // Each colour or shape about a third of the time.
    const int total = kinds[0] + kinds[1] + kinds[2];
    for (int count : kinds) {
        EXPECT_NEAR(static_cast<double>(count) / total, 1.0 / 3.0, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TrackShapeTest,
                         ::testing::Values(SeedCase{1, true}, SeedCase{2, false}, SeedCase{12345, true},
                                           SeedCase{987654321, false}),
                         [](const auto& info) { return info.param.name(); });

} // namespace
} // namespace glintway
