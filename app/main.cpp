#include "app/CommandLine.hpp"
#include "app/HeadlessRunner.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int runHeadless(const glintway::CommandLine& cl) {
    if (cl.autoplay) {
        return glintway::HeadlessRunner::main(cl);
    }
    engine::HeadlessPlatform platform;
    engine::WorldOptions options;
    options.randomSeed = cl.seed;
    options.echoLog = true;
    if (cl.dataDir) {
        options.paths.persistentDataPath = *cl.dataDir;
    }
    engine::World world(platform, options);
    const std::int64_t frames = cl.frames.value_or(600);
    for (std::int64_t i = 0; i < frames && !world.application().quitRequested(); ++i) {
        world.tick();
    }
    fmt::print("frames {} seconds {:.3f}\n", world.frameCount(), world.timeAsDouble());
    return world.log().errorCount() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    glintway::CommandLine cl;
    try {
        cl = glintway::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "glintway: %s\n", e.what());
        return 2;
    }
    if (cl.help) {
        std::fputs(glintway::CommandLine::usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("glintway %s\n", GLINTWAY_VERSION);
        return 0;
    }
    try {
        return runHeadless(cl);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glintway: %s\n", e.what());
        return 1;
    }
}
