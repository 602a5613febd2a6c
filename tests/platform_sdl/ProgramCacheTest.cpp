/*
 * Starts a real hidden platform on the check scene again and again with one temporary folder for
 * its programs, and compares what each start loaded, stored and drew. Each draw() builds its own
 * platform and copies the counters out before that platform goes, so a second draw() on the same
 * folder stands for a later start of the game. SetUp empties the folder, so the first draw() of a
 * test finds only what the test put there. Between draws the tests damage or add files, then check
 * counters, files on disk and pixels against each other.
 */
#include "platform/sdl/ProgramCache.hpp"

#include "engine/World.hpp"
#include "platform/sdl/GlRenderer.hpp"
#include "platform/sdl/SdlPlatform.hpp"
#include "tools/rendercheck/RenderCheck.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

// The check scene drawn by a platform whose programs are kept in `folder`;
// nothing when there is no display.
struct Drawn {
    std::optional<RgbImage> picture;
    int loads = 0;
    int stores = 0;
    bool enabled = false;
};

// A platform that cannot be built gives an empty result instead of an exception: the tests skip if
// that happens on their first draw and fail if it happens later.
std::optional<Drawn> draw(const std::string& folder) {
    SdlPlatformOptions options;
    options.hidden = true;
    options.audio = false;
    options.uncapped = true;
    options.assetsPath = GLINTWAY_TEST_ASSET_DIR;
    options.programCache = folder;
    std::unique_ptr<SdlPlatform> platform;
    try {
        platform = std::make_unique<SdlPlatform>(options);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    Drawn d;
    {
        // The world refers to the platform, so this block ends it while the platform is still
        // alive.
        World world(*platform);
        glintway::RenderCheck::build(world);
        for (int i = 0; i < 3; ++i) {
            world.tick();
        }
        d.picture = platform->readScreen();
    }
    d.loads = platform->programCache().loads();
    d.stores = platform->programCache().stores();
    d.enabled = platform->programCache().enabled();
    return d;
}

// With the error code, a missing folder gives an empty list instead of an exception. The order of
// the files is whatever the directory yields.
std::vector<fs::path> binaries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".bin") {
            out.push_back(e.path());
        }
    }
    return out;
}

class ProgramCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display";
        }
        fs::remove_all(folder_);
    }
    // Runs after a skipped test too; with the error code, a failed removal does not throw.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // The process id keeps test programs running side by side apart; tests within one process
    // share the name, so SetUp has to clear it.
    const fs::path folder_ = fs::temp_directory_path() / ("glintway-programs-" + std::to_string(::getpid()));
};

TEST_F(ProgramCacheTest, ALaterStartLinksFromTheBinariesAndDrawsTheSame) {
    const auto first = draw(folder_.string());
    if (!first) {
        GTEST_SKIP() << "no GL context";
    }
    if (!first->enabled) {
        GTEST_SKIP() << "the driver offers no program binaries";
    }
    // Programs are made as the scene first draws with them: at least the
    // background's, a mesh's and a quad's.
    EXPECT_EQ(first->loads, 0);
    EXPECT_GE(first->stores, 3);
    EXPECT_LE(first->stores, GlRenderer::kProgramCount);
    EXPECT_EQ(binaries(folder_).size(), static_cast<std::size_t>(first->stores));

    const auto second = draw(folder_.string());
    ASSERT_TRUE(second);
    // Everything the first start stored is linked from its file, with nothing compiled and stored
    // anew.
    EXPECT_EQ(second->loads, first->stores);
    EXPECT_EQ(second->stores, 0);
    ASSERT_TRUE(first->picture && second->picture);
    EXPECT_EQ(first->picture->pixels, second->picture->pixels);
}

TEST_F(ProgramCacheTest, DamagedOrForeignFilesAreCompiledAgainAndReplaced) {
    const auto first = draw(folder_.string());
    if (!first || !first->enabled) {
        GTEST_SKIP() << "no GL context or no program binaries";
    }
    auto files = binaries(folder_);
    const int made = first->stores;
    ASSERT_GE(files.size(), 3u);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(made));
    {
        // One binary with a byte flipped in the middle, one cut short, one empty.
        std::fstream f(files[0], std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(static_cast<std::streamoff>(fs::file_size(files[0]) / 2));
        char c = 0;
        f.get(c);
        // Reading the byte moved the stream's single position on by one, so it goes back to write
        // over the same byte. Changing from reading to writing needs a seek in any case.
        f.seekp(static_cast<std::streamoff>(fs::file_size(files[0]) / 2));
        // XOR with a nonzero value changes the byte whatever it was, so the file surely differs at
        // the same length.
        f.put(static_cast<char>(c ^ 0x5a));
    }
    fs::resize_file(files[1], fs::file_size(files[1]) - 7);
    fs::resize_file(files[2], 0);
    const auto second = draw(folder_.string());
    ASSERT_TRUE(second);
    // Only the three damaged files miss: with 5 programs made, 2 load and 3 are stored again.
    EXPECT_EQ(second->loads, made - 3);
    EXPECT_EQ(second->stores, 3);
    ASSERT_TRUE(first->picture && second->picture);
    EXPECT_EQ(first->picture->pixels, second->picture->pixels);
    const auto third = draw(folder_.string());
    ASSERT_TRUE(third);
    // The replacements must be good as well, so now all of them load.
    EXPECT_EQ(third->loads, made);
}

TEST_F(ProgramCacheTest, KeepsABoundedNumberOfFilesAndNothingWithoutAFolder) {
    fs::create_directories(folder_);
    // Starts ten files over the limit, so the bound holds only if old files are removed.
    for (int i = 0; i < ProgramCache::kMaxFiles + 10; ++i) {
        std::ofstream(folder_ / ("old-" + std::to_string(i) + ".bin")) << "stale";
    }
    const auto drawn = draw(folder_.string());
    if (!drawn || !drawn->enabled) {
        GTEST_SKIP() << "no GL context or no program binaries";
    }
    EXPECT_LE(binaries(folder_).size(), static_cast<std::size_t>(ProgramCache::kMaxFiles));
    EXPECT_GE(binaries(folder_).size(), 3u);

    const auto none = draw("");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->enabled);
    EXPECT_EQ(none->stores, 0);
}

} // namespace
} // namespace engine
