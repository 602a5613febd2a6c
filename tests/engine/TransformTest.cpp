/*
 * Checks how rotations, positions and scales convert between Euler angles and quaternions, and
 * between a parent's space and the world. The world tests build objects, write one side of the
 * relation and read the other back. Comparisons go through a small tolerance, since float results
 * carry rounding.
 */
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

namespace {

class TransformTest : public engine::TestWorld {};

void expectNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(a, b, eps)))
        << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
}

} // namespace

TEST_F(TransformTest, YawTurnsPlusZTowardsPlusX) {
    const glm::quat q = engine::Transform::fromEuler({0, 90, 0});
    expectNear(q * glm::vec3(0, 0, 1), {1, 0, 0});
    expectNear(q * glm::vec3(1, 0, 0), {0, 0, -1});
    const glm::quat back = engine::Transform::fromEuler({0, -90, 0});
    expectNear(back * glm::vec3(1, 0, 0), {0, 0, 1});
}

TEST_F(TransformTest, EulerAnglesRoundTrip) {
    const glm::vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {0, 270, 0}, {35, 315, 0}, {10, 20, 30}, {300, 45, 5}};
    for (const glm::vec3 e : cases) {
        const glm::vec3 back = engine::Transform::toEuler(engine::Transform::fromEuler(e));
        // A quaternion and its negative are the same rotation, so a turned vector is compared
        // instead of components.
        expectNear(engine::Transform::fromEuler(back) * glm::vec3(0.3f, 0.5f, 0.7f),
                   engine::Transform::fromEuler(e) * glm::vec3(0.3f, 0.5f, 0.7f));
        expectNear(back, e, 1e-2f);
    }
    EXPECT_NEAR(engine::Transform::toEuler(engine::Transform::fromEuler({0, -90, 0})).y, 270.0f, 1e-3f);
}

TEST_F(TransformTest, WorldAndLocalThroughAParent) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setLocalEulerAngles({0, 90, 0});
    parent.transform().setLocalScale({2, 2, 2});
    // Scale, then rotation, then translation: (0,0,1) doubles to (0,0,2), the yaw turns it to
    // (2,0,0), and the parent's 10 makes x 12.
    child.transform().setLocalPosition({0, 0, 1});
    expectNear(child.transform().position(), {12, 0, 0});
    // Backwards: less the parent's position this is (0,1,0), which the yaw leaves alone and the
    // scale halves.
    child.transform().setPosition({10, 1, 0});
    expectNear(child.transform().localPosition(), {0, 0.5f, 0});
    expectNear(child.transform().lossyScale(), {2, 2, 2});
    // glm takes w first, so this is no rotation in the world; the local yaw has to undo the
    // parent's 90, and -90 reads back as 270.
    child.transform().setRotation(glm::quat(1, 0, 0, 0));
    EXPECT_NEAR(child.transform().localEulerAngles().y, 270.0f, 1e-3f);
}

TEST_F(TransformTest, APositionSetUnderAParentOfSizeZeroKeepsTheLocalOne) {
    auto& parent = world().createObject("parent");
    auto& child = world().createObject("child", &parent);
    parent.transform().setLocalScale(glm::vec3(0.0f));
    child.transform().setLocalPosition({0, 1, 0});
    // Under a zero scale no local position could reach this point, so the call leaves (0,1,0) as
    // it was.
    child.transform().setPosition({3, 3, 3});
    expectNear(child.transform().localPosition(), {0, 1, 0});
    parent.transform().setLocalScale(glm::vec3(1.0f));
    expectNear(child.transform().position(), {0, 1, 0});
}

TEST_F(TransformTest, LookAtFacesTheTarget) {
    auto& cam = world().createObject("cam");
    cam.transform().setPosition({6, 6, -6});
    cam.transform().lookAt({0, 0, 0});
    expectNear(cam.transform().forward(), glm::normalize(glm::vec3(-6, -6, 6)));
    // The direction alone would allow any roll; this rules out an upside-down camera.
    EXPECT_GT(cam.transform().up().y, 0.0f);
}
