// What killed writes left in the data folder is cleared at start, by the copy
// that holds the folder only: another copy may be in the middle of a write.

#include "app/LeftoverFiles.hpp"
#include "tests/TestWorld.hpp"
#include "tests/engine/FolderHolder.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace glintway {
namespace {

namespace fs = std::filesystem;

// Runs LeftoverFiles::clear on a real folder on disk, planted with half-written files before a
// world is opened there. One test lets the world hold the folder and expects those files gone; the
// other has a holder take the folder first and expects each file still there. In both, the files
// and the competing holder must be in place before reset(onDisk()), since that call opens the
// world under test.
class LeftoverFilesTest : public engine::TestWorld {
protected:
    fs::path folder() const { return scratchFolder() / "data"; }
    engine::WorldOptions onDisk() const {
        engine::WorldOptions o = defaultOptions();
        o.paths.persistentDataPath = folder().string();
        o.preferencesPath = "prefs.sqlite";
        return o;
    }
    std::vector<fs::path> plant() const {
        // The names vary in folder and ending: a bare .tmp, .tmp- with eight hex digits, and .new-
        // with a number.
        const std::vector<fs::path> stale{folder() / "runs" / "best-colours.gwr.tmp-0a0b0c0d",
                                          folder() / "runs" / "run-1.gwr.tmp",
                                          folder() / "leaderboard" / "outbox.json.tmp",
                                          folder() / "fernvault.data" / "install-id.new-31337",
                                          folder() / "screencapture_1.png.tmp-00000001"};
        for (const fs::path& f : stale) {
            fs::create_directories(f.parent_path());
            std::ofstream(f) << "left by a kill";
        }
        return stale;
    }
};

TEST_F(LeftoverFilesTest, TheCopyHoldingTheFolderClearsOnlyTheGamesOwnLeftovers) {
    world_.reset();
    fs::create_directories(folder() / "runs");
    const std::vector<fs::path> stale = plant();
    // Ends in .tmp like the planted files, so a sweep that went by the ending alone would fail
    // here.
    std::ofstream(folder() / "runs" / "notes.txt.tmp") << "the player's";
    std::ofstream(folder() / "runs" / "best-colours.gwr") << "kept";
    ::chmod((folder() / "runs").c_str(), 0777);
    reset(onDisk());
    ASSERT_TRUE(world().preferences().holdsDataFolder());
    // The count must be exactly 5, the planted files, so neither notes.txt.tmp nor
    // best-colours.gwr may add to it.
    EXPECT_EQ(LeftoverFiles::clear(world()), stale.size());
    for (const fs::path& f : stale) {
        EXPECT_FALSE(fs::exists(f)) << f;
    }
    EXPECT_TRUE(fs::exists(folder() / "runs" / "notes.txt.tmp"));
    EXPECT_TRUE(fs::exists(folder() / "runs" / "best-colours.gwr"));
    struct stat st {};
    ASSERT_EQ(::stat((folder() / "runs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "an older version's open folder made private";
}

TEST_F(LeftoverFilesTest, AnotherCopyLeavesThemToTheOneWritingThere) {
    world_.reset();
    fs::create_directories(folder());
    // Must come before reset(onDisk()), so that the world finds the folder already held.
    engine::testing::FolderHolder first((folder() / "prefs.sqlite").string());
    ASSERT_TRUE(first.holding());
    const std::vector<fs::path> stale = plant();
    reset(onDisk());
    EXPECT_FALSE(world().preferences().holdsDataFolder());
    EXPECT_EQ(LeftoverFiles::clear(world()), 0u);
    for (const fs::path& f : stale) {
        EXPECT_TRUE(fs::exists(f)) << f;
    }
    // Closes the world while `first` still holds the folder, as locals are destroyed only after
    // this line.
    world_.reset();
}

} // namespace
} // namespace glintway
