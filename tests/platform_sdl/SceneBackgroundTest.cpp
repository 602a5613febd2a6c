#include "platform/sdl/SceneRenderer.hpp"

#include "engine/RenderFrame.hpp"
#include "platform/sdl/GlApi.hpp"
#include "platform/sdl/SdlPlatform.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace engine {
namespace {

// The gradient behind the scene comes two ways: dithered after the opaque
// meshes (a GPU), or plain and first (a software renderer). Both must show
// the same colours, up to the dither's level either way.
TEST(SceneBackground, ThePlainAndTheDitheredGradientAgree) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    SdlPlatformOptions options;
    options.hidden = true;
    options.audio = false;
    options.uncapped = true;
    std::unique_ptr<SdlPlatform> platform;
    try {
        platform = std::make_unique<SdlPlatform>(options);
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << e.what();
    }
    const glm::ivec2 view = platform->screenSize();
    RenderFrame frame;
    frame.scene.backgroundTop = {0.23f, 0.29f, 0.52f, 1.0f};
    frame.scene.backgroundBottom = {0.06f, 0.07f, 0.16f, 1.0f};
    auto draw = [&](bool plain) {
        SceneRenderer scene(platform->isGles(), nullptr, plain);
        scene.prepare(frame, view);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, view.x, view.y);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.draw(frame);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(view.x) * view.y * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, view.x, view.y, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    const auto plain = draw(true);
    const auto dithered = draw(false);
    ASSERT_EQ(plain.size(), dithered.size());
    int worst = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i % 4 == 3) {
            continue;
        }
        const int d = static_cast<int>(plain[i]) - static_cast<int>(dithered[i]);
        worst = std::max(worst, std::abs(d));
        sum += d;
    }
    EXPECT_LE(worst, 2);
    EXPECT_LT(std::abs(sum / static_cast<double>(plain.size())), 0.2);
    // Top and bottom are the scene's colours, not the clear's.
    const std::size_t top = (static_cast<std::size_t>(view.y - 1) * view.x + view.x / 2) * 4;
    EXPECT_NEAR(plain[top + 2], 0.52 * 255, 2.0);
    EXPECT_NEAR(plain[view.x / 2 * 4 + 2], 0.16 * 255, 2.0);
}

} // namespace
} // namespace engine
