/*
 * Predicts on the CPU what colours a finished picture must have and samples the picture at those
 * places. SetUp decodes the PNG, builds the same scene on a headless platform and ticks it once;
 * the render frame from that tick supplies camera, lights, background colours and UI rectangles.
 * Positions from the frame index the picture directly, so both must have the size kSize. The tests
 * compare with tolerances, and they skip when no picture is named in the environment.
 */
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/PngImage.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "platform/sdl/CameraMath.hpp"
#include "tools/rendercheck/RenderCheck.hpp"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace engine {
namespace {

// Checks the picture `glintway_render_check` made (the smoke script runs it
// under Xvfb and names the file in GLINTWAY_RENDER_CHECK_PNG) against the
// same scene built headless: where things are and what colour they must be.
class RenderCheckImage : public ::testing::Test {
protected:
    // Serves both as the headless view's size and as the size expected of the picture, which makes
    // one view unit equal one picture pixel.
    static constexpr glm::ivec2 kSize{540, 960};

    void SetUp() override {
        const char* path = std::getenv("GLINTWAY_RENDER_CHECK_PNG");
        if (path == nullptr) {
            GTEST_SKIP() << "set GLINTWAY_RENDER_CHECK_PNG to a picture made by glintway_render_check";
        }
        std::ifstream in(path, std::ios::binary);
        // An unset variable skips the test, but a named file that cannot be read fails it, so a
        // wrong path does not go unnoticed.
        ASSERT_TRUE(in) << "cannot read " << path;
        // Stream buffer iterators take the bytes raw; formatted extraction would drop those that
        // look like white space.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        image_ = PngImage::decode(bytes);

        platform_ = std::make_unique<HeadlessPlatform>(1.0 / 60.0, kSize);
        // Has to come before the tick below, because frame() returns what that tick left behind.
        platform_->setRenderFrames(true);
        world_ = std::make_unique<World>(*platform_);
        glintway::RenderCheck::build(*world_);
        world_->tick();
    }
    void TearDown() override {
        // The world was built on the platform, so it goes first. After a skip both pointers are
        // still null and reset() does nothing.
        world_.reset();
        platform_.reset();
    }

    // The picture's pixel at view pixel (x, y), y up.
    [[nodiscard]] glm::vec3 pixel(int x, int y) const {
        // Rows are stored from the top while y counts up from the bottom. With a 540 by 960
        // picture, (0, 0) is row 959, so the index is 959 * 540 * 3 = 1553580. The caller must
        // keep x and y inside the picture.
        const int row = image_.height - 1 - y;
        const std::size_t i = (static_cast<std::size_t>(row) * static_cast<std::size_t>(image_.width) +
                               static_cast<std::size_t>(x)) *
                              3u;
        return glm::vec3(image_.pixels[i], image_.pixels[i + 1], image_.pixels[i + 2]);
    }
    [[nodiscard]] const RenderFrame& frame() const { return world_->lastRenderFrame(); }

    // Returns the first item of that kind whose source object has the name, or null. The pointer
    // leads into the world's last frame, so do not tick the world while holding it.
    [[nodiscard]] const UiDrawItem* uiItem(const char* objectName, UiDrawItem::Kind kind) const {
        for (const auto& item : frame().ui.items) {
            if (item.kind == kind && item.source != nullptr &&
                item.source->gameObject().name() == objectName) {
                return &item;
            }
        }
        return nullptr;
    }

    // Pixels inside an item's rectangle within `tolerance` of a colour.
    [[nodiscard]] int pixelsNear(const UiDrawItem& item, glm::vec3 colour, float tolerance) const {
        int n = 0;
        // Bounds are truncated and the upper one is excluded: a rectangle from 10.6 to 20.4 covers
        // pixels 10 to 19.
        for (int y = static_cast<int>(item.min.y); y < static_cast<int>(item.max.y); ++y) {
            for (int x = static_cast<int>(item.min.x); x < static_cast<int>(item.max.x); ++x) {
                // The bounds test must stand before pixel(), which does not check its arguments.
                // Distance is Euclidean over three channels, so a tolerance of 40 allows about 23
                // on each channel at once.
                if (x >= 0 && y >= 0 && x < image_.width && y < image_.height &&
                    glm::length(pixel(x, y) - colour) <= tolerance) {
                    ++n;
                }
            }
        }
        return n;
    }

    // Scales 0..1 channels to the 0..255 range of pixel() without rounding, so 0.5 becomes 127.5.
    // Alpha is dropped.
    static glm::vec3 bytes(Color c) { return glm::vec3(c.r, c.g, c.b) * 255.0f; }

    RgbImage image_;
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<World> world_;
};

TEST_F(RenderCheckImage, HasTheDefaultViewSize) {
    EXPECT_EQ(image_.width, kSize.x);
    EXPECT_EQ(image_.height, kSize.y);
}

TEST_F(RenderCheckImage, BackgroundIsTheSceneGradient) {
    // pixel() counts rows from the picture's height, so with another height the samples would land
    // elsewhere; the test stops here instead.
    ASSERT_EQ(image_.height, kSize.y);
    const SceneSettings& s = frame().scene;
    // Columns at the edges are clear of meshes and UI.
    for (int x : {2, kSize.x - 3}) {
        for (int y : {2, kSize.y / 4, kSize.y / 2, kSize.y - 3}) {
            // Samples at the pixel's centre: y = 480 gives 480.5 / 960, just over one half, and so
            // nearly an even mix of the two colours.
            const float t = (static_cast<float>(y) + 0.5f) / static_cast<float>(kSize.y);
            const glm::vec3 expected = glm::mix(bytes(s.backgroundBottom), bytes(s.backgroundTop), t);
            const glm::vec3 got = pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(got[c], expected[c], 3.0f) << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
    // If the scene's two colours were almost equal, a flat fill could pass the loop above; this
    // demands a visible difference between bottom and top.
    EXPECT_GT(glm::length(pixel(2, 2) - pixel(2, kSize.y - 3)), 60.0f) << "no gradient";
}

TEST_F(RenderCheckImage, TheCubeFacingTheCameraHasItsLitColour) {
    ASSERT_EQ(image_.height, kSize.y);
    const GameObject* cube = world_->find(glintway::RenderCheck::kProbeCube);
    ASSERT_NE(cube, nullptr);
    const auto* renderer = cube->getComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    const glm::mat4 model = cube->transform().localToWorldMatrix();
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling, and
    // the 3x3 part leaves the translation out.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    const CameraView& camera = frame().camera;
    ASSERT_TRUE(camera.valid);

    // Probe the middle of each face turned towards the camera.
    const glm::vec3 faces[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const SceneSettings& s = frame().scene;
    const glm::vec3 light = glm::normalize(s.lightDirection);
    const glm::vec3 base(renderer->color.r, renderer->color.g, renderer->color.b);
    int probed = 0;
    for (const glm::vec3& local : faces) {
        // The cube's faces lie half a unit from its origin: for (1, 0, 0) the centre is (0.5, 0,
        // 0). The w of 1 lets the model's translation apply.
        const glm::vec3 centre = glm::vec3(model * glm::vec4(local * 0.5f, 1.0f));
        const glm::vec3 n = glm::normalize(normalMatrix * local);
        // The dot product is the cosine of the angle between normal and view direction, so faces
        // turned more than about 70 degrees away are passed over.
        if (glm::dot(n, glm::normalize(camera.position - centre)) < 0.35f) {
            continue; // edge-on or turned away
        }
        const auto at = CameraMath::project(camera, kSize, centre);
        ASSERT_TRUE(at);
        // The renderer's lighting: ambient (a little brighter on top) plus the
        // directional light, times the material colour.
        const glm::vec3 ambient =
            glm::vec3(s.ambientColor.r, s.ambientColor.g, s.ambientColor.b) * (0.9f + 0.1f * n.y);
        // The light direction points the way the light travels, hence the minus sign; max() stops
        // faces turned away from subtracting light. In the ambient term above, a face pointing up
        // gets the factor 1.0, an upright one 0.9 and one pointing down 0.8.
        const glm::vec3 direct = glm::vec3(s.lightColor.r, s.lightColor.g, s.lightColor.b) *
                                 s.lightIntensity * std::max(glm::dot(n, -light), 0.0f);
        // Clamping comes before the scaling because a stored channel cannot exceed 255. With base
        // 0.8, light 1.2 and emission 0.2 the sum is 0.96 + 0.16 = 1.12, which becomes 1 and then
        // 255.
        const glm::vec3 expected =
            glm::clamp(base * (ambient + direct) + base * renderer->emission, 0.0f, 1.0f) * 255.0f;
        const glm::vec3 got = pixel(static_cast<int>(at->pixel.x), static_cast<int>(at->pixel.y));
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], expected[c], 4.0f)
                << "face " << local.x << "," << local.y << "," << local.z << " channel " << c;
        }
        ++probed;
    }
    // Without this the test would pass with every face skipped. At most three faces of a cube can
    // be seen at once.
    EXPECT_GE(probed, 2);
}

TEST_F(RenderCheckImage, LatinAndChineseTextsAreDrawn) {
    ASSERT_EQ(image_.height, kSize.y);
    const UiDrawItem* title = uiItem(glintway::RenderCheck::kTitleText, UiDrawItem::Kind::Text);
    const UiDrawItem* chinese = uiItem(glintway::RenderCheck::kChineseText, UiDrawItem::Kind::Text);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(chinese, nullptr);
    EXPECT_GT(pixelsNear(*title, bytes(title->color), 40.0f), 1500);
    // Multiplying by alpha predicts the outline as blended over black; the wider tolerance leaves
    // room for a background that is not quite black.
    EXPECT_GT(pixelsNear(*title, bytes(title->outlineColor) * title->outlineColor.a, 60.0f), 200)
        << "outline";
    EXPECT_GT(pixelsNear(*chinese, bytes(chinese->color), 40.0f), 1500);
}

TEST_F(RenderCheckImage, TheSpriteButtonIsDrawn) {
    ASSERT_EQ(image_.height, kSize.y);
    const UiDrawItem* button = uiItem(glintway::RenderCheck::kButton, UiDrawItem::Kind::Image);
    ASSERT_NE(button, nullptr);
    // The sprite's face is near white, tinted by the image colour.
    const glm::vec3 tint = bytes(button->color);
    // A quarter of the rectangle has to match, so a 200 by 80 button needs more than 4000 pixels;
    // the rest is left for corners, shading and whatever is drawn on top.
    const int area = static_cast<int>((button->max.x - button->min.x) * (button->max.y - button->min.y));
    EXPECT_GT(pixelsNear(*button, tint * 0.95f, 30.0f), area / 4);
}

} // namespace
} // namespace engine
