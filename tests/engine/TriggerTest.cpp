/*
 * Checks when overlapping colliders report a trigger contact, and to whom. Bodies carry a collider
 * and a Recorder that writes into a shared journal; a test places them, steps the world and counts
 * the journal's trigger lines. One contact gives two lines, one from either object, so the
 * expected counts are twice the number of pairs.
 */
#include "RecordingComponent.hpp"

#include "engine/BoxCollider.hpp"
#include "engine/SphereCollider.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using enginetest::Recorder;

namespace {

class TriggerTest : public engine::TestWorld {
protected:
    // The world goes first: its shutdown still writes into the journal.
    ~TriggerTest() override { world_.reset(); }

    std::vector<std::string> journal;

    engine::GameObject& body(const std::string& name, glm::vec3 at, bool trigger, bool sphere) {
        auto& o = world().createObject(name);
        o.transform().setPosition(at);
        if (sphere) {
            o.addComponent<engine::SphereCollider>().isTrigger = trigger;
        } else {
            o.addComponent<engine::BoxCollider>().isTrigger = trigger;
        }
        o.addComponent<Recorder>(&journal, name);
        return o;
    }
    // Finds the word anywhere in a line, so a body whose name contains "trigger" would upset the
    // count.
    int triggers() {
        return static_cast<int>(std::count_if(journal.begin(), journal.end(), [](const std::string& s) {
            return s.find("trigger") != std::string::npos;
        }));
    }
};

} // namespace

TEST_F(TriggerTest, AContactBeginsOncePerOverlapOnBothObjects) {
    auto& avatar = body("avatar", {5, 0, 0}, false, false);
    body("gate", {0, 0, 0}, true, false);
    step();
    EXPECT_EQ(triggers(), 0);
    avatar.transform().setPosition({0.5f, 0, 0});
    step(5);
    EXPECT_EQ(triggers(), 2);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "avatar.trigger:gate"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "gate.trigger:avatar"), journal.end());
    // Moving apart for a step ends the contact, so the second overlap counts as a new one: two
    // lines more, four in all.
    avatar.transform().setPosition({5, 0, 0});
    step();
    avatar.transform().setPosition({0, 0, 0});
    step();
    EXPECT_EQ(triggers(), 4);
}

TEST_F(TriggerTest, ShapesAndTriggerFlagsAsATable) {
    struct Case {
        bool aSphere, bSphere, aTrigger, bTrigger;
        glm::vec3 bAt;
        bool expected;
    };
    // The first two rows bracket the limit of unit boxes: half sizes 0.5 + 0.5 reach 1.0, so 0.9
    // touches and 1.1 does not. In the corner row the box's nearest corner is at (0.4, 0.4), about
    // 0.57 from the sphere's centre and beyond its radius of 0.5.
    const Case cases[] = {
        {false, false, true, false, {0.9f, 0, 0}, true},    // boxes touch
        {false, false, true, false, {1.1f, 0, 0}, false},   // boxes apart
        {true, true, true, true, {0.9f, 0, 0}, true},       // spheres of radius 0.5
        {true, false, false, true, {0.9f, 0.9f, 0}, false}, // sphere off the box's corner
        {true, false, false, true, {0.9f, 0, 0}, true},
        {false, false, false, false, {0, 0, 0}, false}, // no trigger, no contact
    };
    for (const auto& c : cases) {
        // The old world goes first, as its shutdown writes lines too; clearing the journal before
        // it would leave them for the next case.
        reset();
        journal.clear();
        body("a", {0, 0, 0}, c.aTrigger, c.aSphere);
        body("b", c.bAt, c.bTrigger, c.bSphere);
        step();
        EXPECT_EQ(triggers() == 2, c.expected) << c.bAt.x << "," << c.bAt.y;
    }
}

TEST_F(TriggerTest, InactiveCollidersMakeNoContact) {
    body("avatar", {0, 0, 0}, false, false);
    auto& gate = body("gate", {0, 0, 0}, true, false);
    gate.setActive(false);
    step();
    EXPECT_EQ(triggers(), 0);
    gate.setActive(true);
    step();
    EXPECT_EQ(triggers(), 2);
}

TEST_F(TriggerTest, CollidersFollowScaleAndRotation) {
    auto& avatar = body("avatar", {0, 0, 0.0f}, false, true);
    // The radius shrinks from 0.5 to 0.1. The gate's near face is at 0.8 - 0.5 = 0.3, which the
    // full-size sphere would have reached.
    avatar.transform().setLocalScale(glm::vec3(0.2f));
    auto& gate = body("gate", {0, 0, 0.8f}, true, false);
    gate.getComponent<engine::BoxCollider>()->size = {0.2f, 1.0f, 1.0f};
    step();
    EXPECT_EQ(triggers(), 0);
    gate.transform().setLocalEulerAngles({0, 90, 0}); // now 1 long along X, 0.2 along Z
    // With 0.2 along Z the near face lies at 0.15 - 0.1 = 0.05, inside the sphere's 0.1.
    gate.transform().setPosition({0, 0, 0.15f});
    step();
    EXPECT_EQ(triggers(), 2);
}

// Several contacts at once, kept over many steps: each begins once; one
// whose collider goes and comes back begins again, the others do not.
TEST_F(TriggerTest, ManyLastingContactsBeginOnceEachAndAgainAfterAGap) {
    body("avatar", {0, 0, 0}, false, false);
    std::vector<engine::GameObject*> gates;
    for (int i = 0; i < 5; ++i) {
        // Centres are at most 0.4 apart, so all five spheres of radius 0.5 overlap one another as
        // well as the avatar.
        gates.push_back(&body("gate" + std::to_string(i), {0.1f * static_cast<float>(i), 0, 0}, true, true));
    }
    step(10);
    // Every pair with a trigger in it: avatar-gate and gate-gate, both ways.
    EXPECT_EQ(triggers(), 2 * (5 + 10));
    journal.clear();
    world().destroy(*gates[2]);
    gates[4]->getComponent<engine::SphereCollider>()->setEnabled(false);
    step(3);
    EXPECT_EQ(triggers(), 0);
    // The gates left are 0, 1 and 3; with the avatar that makes four new pairs, while the pairs
    // among those four lasted and stay silent.
    gates[4]->getComponent<engine::SphereCollider>()->setEnabled(true);
    step(3);
    EXPECT_EQ(triggers(), 2 * 4) << "gate4 again with the avatar and the three gates left";
}
