#include "platform/sdl/CameraMath.hpp"

#include "engine/Transform.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

const glm::ivec2 kView{540, 960};

CameraView cameraAt(glm::vec3 position, glm::vec3 euler = glm::vec3(0.0f)) {
    CameraView c;
    c.valid = true;
    c.position = position;
    c.rotation = Transform::fromEuler(euler);
    c.fieldOfView = 60.0f;
    return c;
}

TEST(CameraMath, ACameraLooksAlongItsPlusZInALeftHandedWorld) {
    const CameraView cam = cameraAt({0, 0, 0});
    const auto centre = CameraMath::project(cam, kView, {0, 0, 5});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->pixel.x, 270.0f, 1e-3f);
    EXPECT_NEAR(centre->pixel.y, 480.0f, 1e-3f);
    EXPECT_NEAR(centre->depth, 5.0f, 1e-4f);
    // +X is to the right and +Y is up on the screen.
    EXPECT_GT(CameraMath::project(cam, kView, {1, 0, 5})->pixel.x, 270.0f);
    EXPECT_GT(CameraMath::project(cam, kView, {0, 1, 5})->pixel.y, 480.0f);
    // Behind the camera: not on the screen.
    EXPECT_FALSE(CameraMath::project(cam, kView, {0, 0, -5}));
}

TEST(CameraMath, YawTurnsTheViewFromPlusZTowardsPlusX) {
    const CameraView cam = cameraAt({0, 0, 0}, {0, 90, 0});
    const auto ahead = CameraMath::project(cam, kView, {5, 0, 0});
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(ahead->pixel.x, 270.0f, 1e-2f);
    // Turned to +X, the camera's right is -Z.
    EXPECT_GT(CameraMath::project(cam, kView, {5, 0, -1})->pixel.x, 270.0f);
}

TEST(CameraMath, TheVerticalFieldOfViewSpansTheViewHeight) {
    CameraView cam = cameraAt({0, 0, 0});
    cam.fieldOfView = 90.0f; // tan(45) = 1: at distance 4 the view is 8 tall
    EXPECT_NEAR(CameraMath::project(cam, kView, {0, 4, 4})->pixel.y, 960.0f, 1e-2f);
    EXPECT_NEAR(CameraMath::project(cam, kView, {0, -4, 4})->pixel.y, 0.0f, 1e-2f);
}

TEST(CameraMath, OutwardFacesTurnClockwiseOnScreen) {
    // The renderer culls with GL_CW as front; a face whose winding normal
    // points at the camera must come out clockwise (negative area, y up).
    const CameraView cam = cameraAt({0, 0, 0});
    const glm::vec3 a(0, 0, 5);
    const glm::vec3 b(0, 1, 5);
    const glm::vec3 c(1, 0, 5);
    ASSERT_GT(glm::dot(glm::cross(b - a, c - a), cam.position - a), 0.0f);
    const glm::vec2 pa = CameraMath::project(cam, kView, a)->pixel;
    const glm::vec2 pb = CameraMath::project(cam, kView, b)->pixel;
    const glm::vec2 pc = CameraMath::project(cam, kView, c)->pixel;
    const float area = (pb.x - pa.x) * (pc.y - pa.y) - (pc.x - pa.x) * (pb.y - pa.y);
    EXPECT_LT(area, 0.0f);
}

} // namespace
} // namespace engine
