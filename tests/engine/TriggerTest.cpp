#include "RecordingComponent.hpp"

#include "engine/BoxCollider.hpp"
#include "engine/SphereCollider.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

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

// Bounds are kept while a collider stands still; each of these changes must
// still reach the contact test.
TEST_F(TriggerTest, AColliderThatRestsThenMovesAgainMeetsWhatIsThere) {
    auto& avatar = body("avatar", {3, 0, 0}, true, false);
    body("gate", {0, 0, 0}, true, false);
    step(20); // resting apart: bounds kept
    EXPECT_EQ(triggers(), 0);
    avatar.transform().setPosition({0.5f, 0, 0});
    step(20); // resting inside: one contact only
    EXPECT_EQ(triggers(), 2);
    avatar.transform().setPosition({3, 0, 0});
    step(5);
    avatar.transform().setLocalPosition({-0.5f, 0, 0});
    step();
    EXPECT_EQ(triggers(), 4);
}

TEST_F(TriggerTest, AGateUnderAMovedOrTurnedParentIsMetWhereTheParentTookIt) {
    body("avatar", {0, 0, 5}, false, false);
    auto& tile = world().createObject("tile");
    auto& gate = world().createObject("gate", &tile);
    gate.transform().setLocalPosition({0, 0, 2});
    gate.transform().setLocalScale({1.0f, 1.0f, 0.1f});
    gate.addComponent<engine::BoxCollider>().isTrigger = true;
    gate.addComponent<Recorder>(&journal, "gate");
    step(3);
    EXPECT_EQ(triggers(), 0);
    tile.transform().setPosition({0, 0, 3}); // the gate to z = 5
    step();
    EXPECT_EQ(triggers(), 2);
    tile.transform().setLocalEulerAngles({0, 90, 0}); // the gate to x = 2, z = 3
    step();
    journal.clear();
    tile.transform().setPosition({-2, 0, 5}); // and back onto the avatar
    step();
    EXPECT_EQ(triggers(), 2);
}

// A tile flies in from size nothing; a sphere grows with its parent.
TEST_F(TriggerTest, ScaleChangesReachTheBoundsOfBoxesAndSpheres) {
    body("avatar", {0, 0, 0}, false, false);
    auto& tile = world().createObject("tile");
    tile.transform().setPosition({0.6f, 0, 0});
    tile.transform().setLocalScale(glm::vec3(0.0f));
    auto& gate = world().createObject("gate", &tile);
    gate.transform().setLocalPosition({0.3f, 0, 0});
    gate.addComponent<engine::BoxCollider>().isTrigger = true;
    gate.addComponent<Recorder>(&journal, "gate");
    step(3);
    EXPECT_EQ(triggers(), 0) << "a gate of size nothing at x = 0.6, past the avatar's face at 0.5";
    tile.transform().setLocalScale(glm::vec3(1.0f)); // from x = 0.4
    step();
    EXPECT_EQ(triggers(), 2);

    journal.clear();
    auto& holder = world().createObject("holder");
    holder.transform().setPosition({-0.3f, 1.5f, 0});
    auto& ball = world().createObject("ball", &holder);
    ball.addComponent<engine::SphereCollider>().isTrigger = true;
    ball.addComponent<Recorder>(&journal, "ball");
    step(3);
    EXPECT_EQ(triggers(), 0) << "radius 0.5, 1 above the avatar's top";
    holder.transform().setLocalScale(glm::vec3(2.2f)); // radius 1.1, the centre where it was
    step();
    EXPECT_EQ(triggers(), 2);
}

TEST_F(TriggerTest, AChangedSizeOrCentreIsSeenWhileTheTransformRests) {
    body("avatar", {0, 0, 0}, false, false);
    auto& gate = body("gate", {2, 0, 0}, true, false);
    auto& box = *gate.getComponent<engine::BoxCollider>();
    step(3);
    EXPECT_EQ(triggers(), 0);
    box.size = {3.0f, 1.0f, 1.0f}; // from x = 0.5
    step();
    EXPECT_EQ(triggers(), 2);
    box.size = glm::vec3(1.0f);
    step();
    journal.clear();
    box.center = {-1.2f, 0, 0};
    step();
    EXPECT_EQ(triggers(), 2);

    journal.clear();
    auto& ball = body("ball", {0, 3, 0}, true, true);
    auto& sphere = *ball.getComponent<engine::SphereCollider>();
    step(3);
    EXPECT_EQ(triggers(), 0);
    sphere.radius = 2.6f;
    step();
    EXPECT_EQ(triggers(), 4) << "the ball now meets the avatar and the gate";
}

// A destroyed tree takes its colliders out; what is made in its place is met.
TEST_F(TriggerTest, ADestroyedParentTakesItsCollidersOutOfTheTest) {
    body("avatar", {0, 0, 0}, false, false);
    auto makeTile = [this](const std::string& name) -> engine::GameObject& {
        auto& tile = world().createObject(name);
        auto& gate = world().createObject(name + "Gate", &tile);
        gate.addComponent<engine::BoxCollider>().isTrigger = true;
        gate.addComponent<Recorder>(&journal, name + "Gate");
        return tile;
    };
    auto& first = makeTile("first");
    step();
    EXPECT_EQ(triggers(), 2);
    world().destroy(first);
    step(3);
    journal.clear();
    makeTile("second");
    step();
    EXPECT_EQ(triggers(), 2);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "avatar.trigger:secondGate"), journal.end());
}

namespace {

// What the bounds of a box are by definition: its eight corners, each
// through the world matrix, and the least and greatest of them.
engine::ColliderBounds cornerWalk(const engine::BoxCollider& box) {
    const glm::mat4 m = box.transform().localToWorldMatrix();
    const glm::vec3 half = box.size * 0.5f;
    engine::ColliderBounds b;
    b.min = glm::vec3(INFINITY);
    b.max = glm::vec3(-INFINITY);
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner =
            box.center +
            glm::vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        const glm::vec3 w = glm::vec3(m * glm::vec4(corner, 1.0f));
        b.min = glm::min(b.min, w);
        b.max = glm::max(b.max, w);
    }
    return b;
}

} // namespace

// The bounds are the corner walk's numbers (zeros may differ in sign only,
// which no comparison sees), for turned, skewed and mirrored boxes under
// parents, and for boxes of infinite size.
TEST_F(TriggerTest, BoxBoundsAreThoseOfTheCornerWalk) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    auto& box = child.addComponent<engine::BoxCollider>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    for (int i = 0; i < 2000; ++i) {
        parent.transform().setLocalPosition({spread(random), spread(random), spread(random)});
        parent.transform().setLocalEulerAngles({spread(random) * 36.0f, spread(random) * 36.0f, 0.0f});
        parent.transform().setLocalScale({spread(random), 1.0f, i % 7 == 0 ? 0.0f : spread(random)});
        child.transform().setLocalPosition({spread(random), 0.0f, spread(random)});
        child.transform().setLocalEulerAngles({0.0f, i % 4 == 0 ? 90.0f : spread(random) * 36.0f, 0.0f});
        box.size = {std::abs(spread(random)), i % 5 == 0 ? 0.0f : 1.0f, std::abs(spread(random))};
        box.center = {spread(random), 0.0f, i % 3 == 0 ? -0.0f : spread(random)};
        if (i % 250 == 0) {
            box.size.x = INFINITY;
        }
        const engine::ColliderBounds expected = cornerWalk(box);
        const engine::ColliderBounds& got = box.worldBounds();
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(got.min[k], expected.min[k]) << "case " << i << ", axis " << k;
            ASSERT_EQ(got.max[k], expected.max[k]) << "case " << i << ", axis " << k;
        }
    }
}

// A box that only moves (the avatar, every step) has its bounds from the
// terms its turn, scale and shape gave, plus the new position: still the
// corner walk's numbers, through zeros, infinities and a change of shape.
TEST_F(TriggerTest, AMovingBoxKeepsTheCornerWalksBounds) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    auto& box = child.addComponent<engine::BoxCollider>();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f);
    for (int turn = 0; turn < 40; ++turn) {
        parent.transform().setLocalEulerAngles({0.0f, turn % 4 == 0 ? 90.0f : spread(random) * 36.0f, 0.0f});
        parent.transform().setLocalScale({spread(random), 1.0f, turn % 9 == 0 ? 0.0f : spread(random)});
        box.size = {std::abs(spread(random)), 1.0f, std::abs(spread(random))};
        for (int i = 0; i < 50; ++i) {
            glm::vec3 at{spread(random), i % 6 == 0 ? 0.0f : spread(random),
                         i % 5 == 0 ? -0.0f : spread(random)};
            if (i == 17) {
                at.x = INFINITY;
            }
            if (i == 31) {
                box.center.y = spread(random); // the shape changes while the turn stands
            }
            parent.transform().setLocalPosition(at);
            const engine::ColliderBounds expected = cornerWalk(box);
            const engine::ColliderBounds& got = box.worldBounds();
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(got.min[k], expected.min[k]) << "turn " << turn << ", move " << i << ", axis " << k;
                ASSERT_EQ(got.max[k], expected.max[k]) << "turn " << turn << ", move " << i << ", axis " << k;
            }
        }
    }
}

namespace {

// A quaternion of any length (turns set by hand need not be unit ones).
glm::quat anyTurn(std::mt19937& random) {
    std::uniform_real_distribution<float> part(-1.5f, 1.5f);
    return glm::quat(part(random), part(random), part(random), part(random));
}

// The overlap test of the contact step, written out again.
bool exactOverlap(const engine::ColliderBounds& a, const engine::ColliderBounds& b) {
    if (a.sphere && b.sphere) {
        const glm::vec3 d = a.centre - b.centre;
        const float r = a.radius + b.radius;
        return glm::dot(d, d) <= r * r;
    }
    if (a.sphere || b.sphere) {
        const engine::ColliderBounds& s = a.sphere ? a : b;
        const engine::ColliderBounds& box = a.sphere ? b : a;
        const glm::vec3 d = s.centre - glm::clamp(s.centre, box.min, box.max);
        return glm::dot(d, d) <= s.radius * s.radius;
    }
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

} // namespace

// The loose box of a collider, from its tree's local values alone, holds its
// exact bounds, however deep the tree, however turned, scaled, skewed or far
// from the origin, and with turns that are not unit quaternions; a NaN gives
// a box without end.
TEST_F(TriggerTest, ALooseBoxHoldsTheExactBounds) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> spread(-4.0f, 4.0f);
    std::uniform_real_distribution<float> far(-2.0e4f, 2.0e4f);
    for (int i = 0; i < 3000; ++i) {
        reset();
        const int depth = 1 + i % 4;
        engine::GameObject* parent = nullptr;
        for (int level = 0; level < depth; ++level) {
            auto& o = world().createObject("level" + std::to_string(level), parent);
            o.transform().setLocalPosition(level == 0 && i % 3 == 0
                                               ? glm::vec3(far(random), far(random), far(random))
                                               : glm::vec3(spread(random), spread(random), spread(random)));
            o.transform().setLocalRotation(i % 5 == 0 ? glm::quat(1, 0, 0, 0) : anyTurn(random));
            o.transform().setLocalScale({spread(random), spread(random), i % 7 == 0 ? 0.0f : spread(random)});
            parent = &o;
        }
        const engine::Collider* collider = nullptr;
        if (i % 2 == 0) {
            auto& box = parent->addComponent<engine::BoxCollider>();
            box.size = {std::abs(spread(random)), std::abs(spread(random)), std::abs(spread(random))};
            collider = &box;
        } else {
            auto& sphere = parent->addComponent<engine::SphereCollider>();
            sphere.radius = std::abs(spread(random));
            collider = &sphere;
        }
        const_cast<engine::Collider*>(collider)->center = {spread(random), spread(random), spread(random)};
        if (i % 500 == 499) {
            parent->transform().setLocalScale({NAN, 1.0f, 1.0f});
        }
        const engine::Collider::Loose loose = collider->looseBounds();
        const engine::ColliderBounds& exact = collider->worldBounds();
        if (i % 500 == 499) {
            EXPECT_TRUE(std::isinf(loose.half.x)) << "case " << i;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(exact.min[k], loose.centre[k] - loose.half[k]) << "case " << i << ", axis " << k;
            ASSERT_LE(exact.max[k], loose.centre[k] + loose.half[k]) << "case " << i << ", axis " << k;
            if (exact.sphere) {
                ASSERT_GE(exact.centre[k] - exact.radius, loose.centre[k] - loose.half[k]) << "case " << i;
                ASSERT_LE(exact.centre[k] + exact.radius, loose.centre[k] + loose.half[k]) << "case " << i;
            }
        }
    }
}

// Contacts begin where the exact bounds meet, whatever the loose balls skip:
// a crowd of boxes and spheres under moving, turning and growing parents
// (a tile's gates) and at the root (the avatar), step after step, against
// every pair tested by its exact bounds.
TEST_F(TriggerTest, ContactsBeginWhereTheExactBoundsMeetWhateverIsSkipped) {
    stepPerTick();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    std::vector<engine::GameObject*> parents;
    std::vector<const engine::Collider*> colliders;
    for (int i = 0; i < 14; ++i) {
        auto& parent = world().createObject("parent" + std::to_string(i));
        auto& o = i % 3 == 0 ? parent : world().createObject("body" + std::to_string(i), &parent);
        o.transform().setLocalPosition({spread(random), 0.0f, spread(random)});
        if (i % 2 == 0) {
            auto& box = o.addComponent<engine::BoxCollider>();
            box.isTrigger = i % 4 != 0;
            box.size = {0.2f + std::abs(spread(random)) * 0.3f, 1.0f, 0.3f};
            colliders.push_back(&box);
        } else {
            auto& sphere = o.addComponent<engine::SphereCollider>();
            sphere.isTrigger = true;
            sphere.radius = 0.1f + std::abs(spread(random)) * 0.1f;
            colliders.push_back(&sphere);
        }
        o.addComponent<Recorder>(&journal, o.name());
        parents.push_back(&parent);
    }
    std::vector<std::pair<const engine::Collider*, const engine::Collider*>> touching;
    int begun = 0;
    for (int s = 0; s < 400; ++s) {
        for (std::size_t i = 0; i < parents.size(); ++i) {
            engine::Transform& t = parents[i]->transform();
            const float phase = static_cast<float>(s) * 0.02f + static_cast<float>(i);
            t.setLocalPosition({3.0f * std::sin(phase), 0.0f, 3.0f * std::cos(phase * 0.7f)});
            if (i % 4 == 1) {
                t.setLocalEulerAngles({0.0f, static_cast<float>(s) * 3.0f, 0.0f});
            }
            if (i % 4 == 2) {
                t.setLocalScale(glm::vec3(0.5f + 0.5f * std::abs(std::sin(phase))));
            }
        }
        // What the contact step must find: each pair with a trigger on two
        // objects whose exact bounds meet, new ones beginning.
        std::vector<std::pair<const engine::Collider*, const engine::Collider*>> now;
        for (std::size_t a = 0; a < colliders.size(); ++a) {
            for (std::size_t b = a + 1; b < colliders.size(); ++b) {
                const engine::Collider* ca = colliders[a];
                const engine::Collider* cb = colliders[b];
                if ((ca->isTrigger || cb->isTrigger) && exactOverlap(ca->worldBounds(), cb->worldBounds())) {
                    now.emplace_back(ca, cb);
                }
            }
        }
        for (const auto& p : now) {
            if (std::find(touching.begin(), touching.end(), p) == touching.end()) {
                begun += 2;
            }
        }
        touching = now;
        step();
        ASSERT_EQ(triggers(), begun) << "step " << s;
    }
    EXPECT_GT(begun, 20); // the crowd did meet
}
