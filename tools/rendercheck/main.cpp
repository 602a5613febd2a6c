// Renders the check scene in a window and saves it as a PNG, for the smoke
// test (scripts/smoke) and for a person to look at:
//
//   glintway_render_check PATH
//
// Exit status 0 when the picture is saved and nothing was logged as an
// error, 1 otherwise, 2 for a usage error.

#include "app/ScreenFile.hpp"
#include "engine/Log.hpp"
#include "engine/World.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "tools/rendercheck/RenderCheck.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: glintway_render_check PATH\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    // Its info lines are what a person running it wants (the renderer, the first frame's time).
    engine::Log::setVerbose(true);
    try {
        engine::SdlPlatformOptions po;
        po.assetsPath = GLINTWAY_BUILD_ASSET_DIR;
        po.iconFile = po.assetsPath + "/sprites/icon_128.png";
        po.audio = false;
        po.windowSize = glm::ivec2(540, 960); // the picture the checks expect
        engine::SdlPlatform platform(po);
        engine::WorldOptions options;
        options.echoLog = true;
        options.paths.assetsPath = po.assetsPath;
        engine::World world(platform, options);
        glintway::RenderCheck::build(world);
        // A few frames, so every first-frame step has run before the capture.
        for (int i = 0; i < 3; ++i) {
            world.tick();
        }
        const bool saved = glintway::ScreenFile::save(world, path);
        if (saved) {
            fmt::print("render check saved to {}\n", path);
        }
        return saved && world.log().errorCount() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintway_render_check: %s\n", e.what());
        return 1;
    }
}
