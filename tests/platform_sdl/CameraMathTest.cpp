#include "platform/sdl/CameraMath.hpp"

#include "engine/Transform.hpp"

#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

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

// The game is framed for 9:16: a wider view sees the same height of the
// world (and more at the sides), a taller one the same width (and more above
// and below). The game-over zoom scales either way.
TEST(CameraMath, AViewOfAnyShapeKeepsTheFramedViewInside) {
    CameraView cam = cameraAt({0, 0, 0});
    cam.fieldOfView = 40.0f;
    // The framed view's corner at distance 10, in world units.
    const float halfHeight = 10.0f * std::tan(glm::radians(20.0f));
    const float halfWidth = halfHeight * CameraMath::kFramedAspect;
    const struct {
        glm::ivec2 view;
        bool keepsHeight; // else it keeps the width
    } cases[] = {
        {{540, 960}, true},  {{1920, 1080}, true}, {{3456, 1080}, true},
        {{390, 844}, false}, {{400, 1000}, false},
    };
    for (const auto& c : cases) {
        const glm::vec2 size(c.view);
        const auto top = CameraMath::project(cam, c.view, {0, halfHeight, 10});
        const auto side = CameraMath::project(cam, c.view, {halfWidth, 0, 10});
        ASSERT_TRUE(top && side);
        // The framed view's edges are on or inside the screen, and one pair
        // of them lies on the screen's edges.
        EXPECT_LE(top->pixel.y, size.y + 0.01f) << c.view.x << "x" << c.view.y;
        EXPECT_LE(side->pixel.x, size.x + 0.01f) << c.view.x << "x" << c.view.y;
        if (c.keepsHeight) {
            EXPECT_NEAR(top->pixel.y, size.y, 0.01f) << c.view.x << "x" << c.view.y;
        } else {
            EXPECT_NEAR(side->pixel.x, size.x, 0.01f) << c.view.x << "x" << c.view.y;
        }
    }
    // Zoomed in to 15 degrees at game over, a tall view still keeps the width.
    cam.fieldOfView = 15.0f;
    const float zoomedHalfWidth = 10.0f * std::tan(glm::radians(7.5f)) * CameraMath::kFramedAspect;
    EXPECT_NEAR(CameraMath::project(cam, {390, 844}, {zoomedHalfWidth, 0, 10})->pixel.x, 390.0f, 0.01f);
    EXPECT_FLOAT_EQ(CameraMath::verticalFieldOfView(15.0f, 16.0f / 9.0f), 15.0f);
    EXPECT_GT(CameraMath::verticalFieldOfView(15.0f, 390.0f / 844.0f), 15.0f);
}

} // namespace
} // namespace engine
