/*
 * Exercises SafeFile against a real folder on the disk: whole-file writes, bounded reads, staged
 * commits, folder making, cleaning up of temporaries and the observer. Each test builds its
 * starting files with plain system calls, runs one or more SafeFile operations, then looks at the
 * folder again by independent means. Failures are checked by their error code. Several tests also
 * count the folder's entries, which shows whether a temporary was left behind.
 */
#include "engine/SafeFile.hpp"

#include "tests/engine/FileSizeLimit.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, which starts empty. The tests that count directory entries
// depend on that: a stray file here would break their totals.
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/glintway-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // remove_all deletes symbolic links themselves and not what they point to, so the links the
    // tests plant to /dev/zero or /etc/hostname are harmless here.
    void TearDown() override { fs::remove_all(dir_); }

    [[nodiscard]] std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static void put(const std::string& file, const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before put returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
};

TEST_F(SafeFileTest, AWriteReplacesTheFileWholeWithTheRightsAskedFor) {
    const std::string file = path("player.json");
    put(file, "old");
    ::chmod(file.c_str(), 0644);
    // The old file is 0644 and the call asks for 0600, so the check below fails if the rights were
    // carried over from the replaced file.
    ASSERT_TRUE(SafeFile::write(file, "new and longer", 0600).ok());
    EXPECT_EQ(contents(file), "new and longer");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SafeFileTest, MissingFoldersAreMadePrivate) {
    const std::string file = path("a/b/run.gwr");
    // A write does not create its parent folders; makeFolder has to come first.
    EXPECT_EQ(SafeFile::write(file, "x").error().code, "not_found");
    ASSERT_TRUE(SafeFile::makeFolder(path("a/b")).ok());
    ASSERT_TRUE(SafeFile::write(file, "x").ok());
    // Both levels are checked because the folder made on the way, a, must be as private as the one
    // asked for.
    for (const char* folder : {"a", "a/b"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

// What a stranger planted beside the file is never written through.
TEST_F(SafeFileTest, APlantedLinkIsNeitherFollowedNorReplaced) {
    const std::string outside = path("outside");
    put(outside, "keep me");
    const std::string file = path("player.json");
    // The link sits at the plain ".tmp" name beside the target. A writer that opened that name and
    // followed it would overwrite outside.
    ASSERT_EQ(::symlink(outside.c_str(), (file + ".tmp").c_str()), 0);
    ASSERT_TRUE(SafeFile::write(file, "token").ok());
    EXPECT_EQ(contents(outside), "keep me");
    EXPECT_EQ(contents(file), "token");
}

TEST_F(SafeFileTest, ReadRefusesWhatIsNotARegularFileOfReasonableSize) {
    const std::string big = path("big");
    put(big, std::string(2000, 'x'));
    ::symlink("/dev/zero", path("zero").c_str());
    ::mkdir(path("folder").c_str(), 0700);
    ::mkfifo(path("fifo").c_str(), 0600);
    put(path("fine"), "{}");
    struct Case {
        const char* name;
        const char* code;
    };
    // The link is reported as a link, not as the device behind it. The fifo has no writer, so a
    // reader that simply opened it in blocking mode would hang here instead of failing.
    const Case cases[] = {
        {"missing", "not_found"}, {"zero", "link"},     {"folder", "not_a_file"},
        {"fifo", "not_a_file"},   {"big", "too_large"},
    };
    for (const Case& c : cases) {
        // The limit is 1000 bytes: the 2000 bytes of big exceed it, the two of fine do not.
        const auto r = SafeFile::read(path(c.name), 1000);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name;
        // The file is named, so the player or a log reader knows which one.
        EXPECT_NE(r.error().message.find(path(c.name)), std::string::npos) << r.error().message;
    }
    const auto fine = SafeFile::read(path("fine"), 1000);
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(*fine, "{}");
}

TEST_F(SafeFileTest, AFullDiskIsSaidAsSuchAndTheOldFileStays) {
    const std::string file = path("outbox.json");
    put(file, "old");
    // Declared outside the block so that the result outlives the size limit, which covers the
    // write alone and not the assertions.
    glintway::Status written;
    {
        enginetest::FileSizeLimit full(4);
        // The text is 20 bytes long against a limit of 4, so the write cannot complete.
        written = SafeFile::write(file, "more than four bytes");
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, "disk_full");
    EXPECT_NE(written.error().message.find("the disk is full"), std::string::npos);
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SafeFileTest, AWriteUnderSomethingThatIsNoFolderFails) {
    put(path("file"), "x");
    const glintway::Status s = SafeFile::write(path("file/inside"), "y");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, "not_a_file");
}

TEST_F(SafeFileTest, OnlyTheWritersOwnTemporariesAreCleanedUp) {
    put(path("player.json.tmp-0a1b2c3d"), "left by a kill");
    put(path("player.json"), "kept");
    put(path("notes.tmp-xyz"), "not ours");
    put(path("player.json.tmp-0A1B2C3D"), "not ours either");
    ::mkdir(path("runs.tmp-00000000").c_str(), 0700);
    ::symlink("/etc/hostname", path("link.tmp-11111111").c_str());
    // One removal out of six entries: the suffix must be ".tmp-" and eight lowercase hex digits,
    // and the entry a regular file. The folder and the link have fitting names and still stay.
    EXPECT_EQ(SafeFile::removeTemporaries(dir_.string()), 1u);
    EXPECT_FALSE(fs::exists(path("player.json.tmp-0a1b2c3d")));
    for (const char* kept :
         {"player.json", "notes.tmp-xyz", "player.json.tmp-0A1B2C3D", "runs.tmp-00000000"}) {
        EXPECT_TRUE(fs::exists(path(kept))) << kept;
    }
    // Asks about the link itself; fs::exists would follow it and answer for its target.
    EXPECT_TRUE(fs::is_symlink(path("link.tmp-11111111")));
    EXPECT_TRUE(fs::exists("/etc/hostname"));
}

TEST_F(SafeFileTest, AStagedWriteLandsOnlyWhenCommittedAndOtherwiseLeavesNothing) {
    const std::string file = path("run.gwr");
    put(file, "old");
    {
        auto staged = SafeFile::stage(file, "new");
        ASSERT_TRUE(staged.ok());
        EXPECT_EQ(contents(file), "old") << "staged, not yet in place";
        // Two entries: the old file and the staged temporary, which lies in the same folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
        // Never committed: the temporary goes with it.
    }
    EXPECT_EQ(contents(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    auto staged = SafeFile::stage(file, "new");
    ASSERT_TRUE(staged.ok());
    ASSERT_TRUE(staged->commit().ok());
    EXPECT_EQ(contents(file), "new");
    // A second commit fails and, as the count below shows, leaves the committed file as the only
    // entry.
    EXPECT_FALSE(staged->commit().ok()) << "once only";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SafeFileTest, TheTemporariesOfOlderVersionsAreKnownOnlyByTheirFilesName) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"player.json.tmp-0a1b2c3d", "player.json"},
        {"best-colours.gwr.tmp", "best-colours.gwr"}, // older runs and leaderboard files
        {"install-id.new-4242", "install-id"},        // the older install id
        {"install-id.new-", ""},
        {"install-id.new-12ab", ""},
        {".tmp", ""},
        {"notes.tmp-xyz", ""},
        {"player.json", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFile::temporaryFor(c.name), c.file) << c.name;
    }
}

TEST_F(SafeFileTest, TheCleanUpTakesOlderVersionsTemporariesOnlyOfTheFilesItIsToldAbout) {
    for (const char* name : {"best-colours.gwr.tmp", "run-1.gwr.tmp-00ff00ff", "install-id.new-99",
                             "notes.txt.tmp", "mine.tmp"}) {
        put(path(name), "x");
    }
    const std::string outside = path("outside");
    put(outside, "keep me");
    ::symlink(outside.c_str(), path("run-2.gwr.tmp").c_str());
    // Gets the name with the temporary suffix already taken off: for best-colours.gwr.tmp it is
    // asked about best-colours.gwr, for notes.txt.tmp about notes.txt.
    const auto ours = [](std::string_view file) {
        return file.ends_with(".gwr") || file == "install-id";
    };
    // The link run-2.gwr.tmp would pass the predicate by name, yet it is not among the three
    // counted.
    EXPECT_EQ(SafeFile::removeTemporaries(dir_.string(), ours), 3u);
    for (const char* gone : {"best-colours.gwr.tmp", "run-1.gwr.tmp-00ff00ff", "install-id.new-99"}) {
        EXPECT_FALSE(fs::exists(path(gone))) << gone;
    }
    for (const char* kept : {"notes.txt.tmp", "mine.tmp", "outside"}) {
        EXPECT_TRUE(fs::exists(path(kept))) << kept;
    }
    EXPECT_TRUE(fs::is_symlink(path("run-2.gwr.tmp")));
    EXPECT_EQ(contents(outside), "keep me");
}

TEST_F(SafeFileTest, TheObserverHearsOfEachFileAndFolderOnceItIsOnTheDisk) {
    std::mutex mutex;
    std::vector<std::string> heard;
    SafeFile::setObserver([&](const std::string& p) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(p);
    });
    ASSERT_TRUE(SafeFile::makeFolder(path("a/b")).ok());
    ASSERT_TRUE(SafeFile::write(path("a/b/f"), "x").ok());
    (void)SafeFile::write(path("missing/f"), "x"); // not written: not heard of
    // The observer holds references to this test's locals, so it must be unset before they go. The
    // write to a/g that follows shows that nothing more is heard.
    SafeFile::setObserver({});
    ASSERT_TRUE(SafeFile::write(path("a/g"), "x").ok());
    // Parents come before children, and the file appears under its final name, with no entry for a
    // temporary.
    EXPECT_EQ(heard, (std::vector<std::string>{path("a"), path("a/b"), path("a/b/f")}));
}

} // namespace
} // namespace engine
