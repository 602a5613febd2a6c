#include "game/ScoreManager.hpp"

#include "tests/TestWorld.hpp"

#include <limits>

namespace glintway {
namespace {

class ScoreManagerTest : public engine::TestWorld {
protected:
    ScoreManager& make() {
        auto& s = world().createObject("ScoreManager").addComponent<ScoreManager>();
        step();
        return s;
    }
    engine::PreferencesStore& prefs() { return world().preferences(); }
};

TEST_F(ScoreManagerTest, AFreshInstallHasTheThreeKeysAtZero) {
    make();
    for (const char* key : {"HiScore", "GamesPlayed", "GemsCollected"}) {
        EXPECT_TRUE(prefs().hasKey(key)) << key;
        EXPECT_EQ(prefs().getInt(key, -1), 0) << key;
    }
}

// Each point that passes the best score is saved at once (pending for this
// frame's commit), not at the end of the run. Points up to the best change
// nothing; whether they write the same value again cannot be seen, as the
// store keeps an unchanged value out of its commit.
TEST_F(ScoreManagerTest, TheBestScoreIsWrittenTheMomentItIsPassed) {
    prefs().setInt("HiScore", 5);
    ScoreManager& s = make();
    ASSERT_FALSE(prefs().dirty());
    for (int i = 1; i <= 5; ++i) {
        s.addScore();
        EXPECT_EQ(prefs().getInt("HiScore"), 5);
        EXPECT_EQ(s.getHiScore(), 5);
    }
    for (int best = 6; best <= 7; ++best) {
        s.addScore();
        EXPECT_EQ(prefs().getInt("HiScore"), best);
        EXPECT_TRUE(prefs().dirty()) << "point " << best << " is saved with this frame";
        ASSERT_TRUE(prefs().commit());
        EXPECT_FALSE(prefs().dirty());
    }
    s.clearScore();
    EXPECT_EQ(s.getScore(), 0);
    EXPECT_EQ(s.getHiScore(), 7);
    s.addScore(); // a new run below the best leaves it alone
    EXPECT_EQ(s.getHiScore(), 7);
    EXPECT_FALSE(prefs().dirty());
}

TEST_F(ScoreManagerTest, GamesPlayedStopsAtTheLargestInt) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    ScoreManager& s = make();
    prefs().setInt("GamesPlayed", kMax - 1);
    s.addGamesPlayed();
    EXPECT_EQ(s.getGamesPlayed(), kMax);
    s.addGamesPlayed(); // a wrap would be undefined behaviour (the sanitizer build aborts)
    EXPECT_EQ(s.getGamesPlayed(), kMax);
}

TEST_F(ScoreManagerTest, GemsStopAtTheLargestIntAndANegativeSpendIsRefused) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    prefs().setInt("GemsCollected", kMax);
    ScoreManager& s = make();
    s.addGems();
    EXPECT_EQ(prefs().getInt("GemsCollected"), kMax);
    // Spending a negative number would add gems past the top.
    EXPECT_FALSE(s.useGems(-5));
    EXPECT_EQ(prefs().getInt("GemsCollected"), kMax);
    EXPECT_TRUE(s.useGems(kMax));
    EXPECT_EQ(prefs().getInt("GemsCollected"), 0);
}

TEST_F(ScoreManagerTest, GemsAreSpentOnlyWhenEnoughAreHeld) {
    prefs().setInt("GemsCollected", 2);
    ScoreManager& s = make();
    EXPECT_FALSE(s.useGems(3));
    EXPECT_EQ(prefs().getInt("GemsCollected"), 2);
    s.addGems();
    EXPECT_TRUE(s.useGems(3));
    EXPECT_EQ(prefs().getInt("GemsCollected"), 0);
}

TEST_F(ScoreManagerTest, KillGemsClearsTheStoreButNotTheCountInMemory) {
    prefs().setInt("GemsCollected", 4);
    ScoreManager& s = make();
    s.killGems();
    EXPECT_EQ(s.getGemsCollected(), 0);
    s.addGems();
    EXPECT_EQ(s.getGemsCollected(), 5);
}

} // namespace
} // namespace glintway
