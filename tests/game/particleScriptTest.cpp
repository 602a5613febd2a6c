/*
 * Checks that the effect's one-second life counts from activation: two seconds spent inactive must
 * not remove it.
 */
#include "game/particleScript.hpp"

#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

namespace glintway {
namespace {

class ParticleScriptTest : public engine::TestWorld {};

TEST_F(ParticleScriptTest, RemovesItsObjectOneSecondAfterItBecomesActive) {
    engine::GameObject& burst = world().createObject("Burst");
    burst.setActive(false);
    burst.addComponent<particleScript>();
    engine::Ref<engine::GameObject> ref = burst;
    stepSeconds(2.0);
    ASSERT_TRUE(ref) << "an inactive effect is kept";
    ref->setActive(true);
    // One frame short of the second the object must still exist; two more frames take it past the
    // limit.
    stepSeconds(1.0 - kFrame);
    EXPECT_TRUE(ref);
    step(2);
    EXPECT_FALSE(ref);
}

} // namespace
} // namespace glintway
