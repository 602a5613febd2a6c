#include "platform/sdl/AntiAliasing.hpp"

#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace engine {
namespace {

TEST(AntiAliasing, SoftwareRenderersAreKnownByName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)",
         true},
        {"Microsoft Basic Render Driver", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"Mali-G78", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AntiAliasing::softwareRenderer(c.renderer), c.software) << c.renderer;
    }
}

TEST(AntiAliasing, SamplesByRendererSizeAndSetting) {
    struct Case {
        int setting;
        const char* renderer;
        glm::ivec2 view;
        int maxSamples;
        int samples;
    };
    const char* gpu = "Mali-G78";
    const char* cpu = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const Case cases[] = {
        // Chosen: none on a software renderer at any size.
        {AntiAliasing::kAuto, cpu, {540, 960}, 8, 0},
        {AntiAliasing::kAuto, cpu, {1080, 1920}, 8, 0},
        // A GPU: 4x up to 1080x1920, 2x up to 1440x2560, then none.
        {AntiAliasing::kAuto, gpu, {540, 960}, 8, 4},
        {AntiAliasing::kAuto, gpu, {1080, 1920}, 8, 4},
        {AntiAliasing::kAuto, gpu, {1440, 2560}, 8, 2},
        {AntiAliasing::kAuto, gpu, {2160, 3840}, 8, 0},
        // Never more than the driver offers.
        {AntiAliasing::kAuto, gpu, {540, 960}, 2, 2},
        {AntiAliasing::kAuto, gpu, {540, 960}, 0, 0},
        // As set, whatever the renderer, within the driver's bound.
        {4, cpu, {1080, 1920}, 8, 4},
        {2, cpu, {540, 960}, 8, 2},
        {0, gpu, {540, 960}, 8, 0},
        {4, gpu, {540, 960}, 3, 2},
        {4, gpu, {540, 960}, 1, 0},
        // A setting that is not one of 0, 2, 4 counts as chosen.
        {3, gpu, {540, 960}, 8, 4},
        {16, cpu, {540, 960}, 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AntiAliasing::samplesFor(c.setting, c.renderer, c.view, c.maxSamples), c.samples)
            << c.setting << " " << c.renderer << " " << c.view.x << "x" << c.view.y << " max "
            << c.maxSamples;
    }
}

TEST(AntiAliasing, TheFlagIsRememberedAndAutoForgetsIt) {
    Log log;
    auto store = PreferencesStore::open(":memory:", log);
    // Nothing set: chosen by the machine.
    EXPECT_EQ(AntiAliasing::setting(*store, std::nullopt), AntiAliasing::kAuto);
    EXPECT_FALSE(store->hasKey(AntiAliasing::kPreferenceKey));
    // --msaa 2 holds now and in later starts without the flag.
    EXPECT_EQ(AntiAliasing::setting(*store, 2), 2);
    EXPECT_EQ(store->getInt(AntiAliasing::kPreferenceKey), 2);
    EXPECT_EQ(AntiAliasing::setting(*store, std::nullopt), 2);
    EXPECT_EQ(AntiAliasing::setting(*store, 0), 0);
    EXPECT_EQ(AntiAliasing::setting(*store, std::nullopt), 0);
    // --msaa auto forgets it.
    EXPECT_EQ(AntiAliasing::setting(*store, AntiAliasing::kAuto), AntiAliasing::kAuto);
    EXPECT_FALSE(store->hasKey(AntiAliasing::kPreferenceKey));
    // A stored value that means nothing, or of another type, is the machine's choice.
    store->setInt(AntiAliasing::kPreferenceKey, 8);
    EXPECT_EQ(AntiAliasing::setting(*store, std::nullopt), AntiAliasing::kAuto);
    store->setString(AntiAliasing::kPreferenceKey, "4");
    EXPECT_EQ(AntiAliasing::setting(*store, std::nullopt), AntiAliasing::kAuto);
}

} // namespace
} // namespace engine
