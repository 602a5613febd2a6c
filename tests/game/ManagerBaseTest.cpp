/*
 * Checks how a component finds a manager through its accessor. An empty answer is searched again
 * on the next call, while a found manager is remembered until its object is destroyed.
 */
#include "game/ManagerBase.hpp"

#include "game/GameManager.hpp"
#include "game/ScoreManager.hpp"
#include "tests/TestWorld.hpp"

namespace glintway {
namespace {

class Probe : public ManagerBase {};

// Palette and gate-name indexes are cast to and from COLOR and FORM, so reordering enumerators has
// to stop the build.
static_assert(static_cast<int>(COLOR::blue) == 2 && static_cast<int>(FORM::tetra) == 2);
static_assert(static_cast<int>(GameManager::Direction::right) == 4);
static_assert(static_cast<int>(GameManager::GameState::exit) == 3);

class ManagerBaseTest : public engine::TestWorld {};

TEST_F(ManagerBaseTest, ALookupFindsTheReplacementOfADestroyedManager) {
    auto& probe = world().createObject("Probe").addComponent<Probe>();
    EXPECT_EQ(probe.scoreManager(), nullptr);
    auto& first = world().createObject("Score1").addComponent<ScoreManager>();
    EXPECT_EQ(probe.scoreManager(), &first) << "an empty answer is searched again";
    // The step after this lets the removal finish before a replacement exists.
    world().destroy(first.gameObject());
    step();
    auto& second = world().createObject("Score2").addComponent<ScoreManager>();
    EXPECT_EQ(probe.scoreManager(), &second);
}

TEST_F(ManagerBaseTest, TheCacheKeepsItsAnswerWhileItLives) {
    auto& probe = world().createObject("Probe").addComponent<Probe>();
    auto& first = world().createObject("Score1").addComponent<ScoreManager>();
    ASSERT_EQ(probe.scoreManager(), &first);
    // A second manager does not replace the one found while that one lives.
    world().createObject("Score2").addComponent<ScoreManager>();
    // Inactive is not destroyed: the remembered manager still wins over the active second one.
    first.gameObject().setActive(false);
    EXPECT_EQ(probe.scoreManager(), &first);
}

} // namespace
} // namespace glintway
