// The game started on a data folder someone has tampered with or filled: the
// lock file replaced by a folder, a link or a pipe; temporaries planted as
// links to files outside; the store's log left without its database; a disk
// with no room left. For each: the game starts within 2 s, loses nothing
// that was saved, writes nothing outside the folder, and says what it found.

#include "GameProcessTest.hpp"

#include "engine/DataFolderLock.hpp"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

// Damages a played-in data folder in one of the ways listed here, starts the game on it again and
// checks its messages, exit code, store and surroundings. The test body handles a value twice: one
// switch does the damage, a second states what must follow. Between them the store's bytes and the
// outside folder are recorded, so those snapshots have to stay after the damage and before the
// launch. The fixture supplies the damaging helpers and takes its mount away before the base class
// deletes the scratch folder.
enum class Hostile { LockIsAFolder, LockIsALink, LockIsAPipe, PlantedTemporaries, LoneLog, FullDisk };

// These texts become part of the GoogleTest names, so they must be unique and hold only letters,
// digits or underscores.
std::string nameOf(Hostile h) {
    switch (h) {
    case Hostile::LockIsAFolder:
        return "LockIsAFolder";
    case Hostile::LockIsALink:
        return "LockIsALink";
    case Hostile::LockIsAPipe:
        return "LockIsAPipe";
    case Hostile::PlantedTemporaries:
        return "PlantedTemporaries";
    case Hostile::LoneLog:
        return "LoneLog";
    case Hostile::FullDisk:
        return "FullDisk";
    }
    return "Unknown";
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Hostile; failures then show the name and not a raw value.
void PrintTo(Hostile h, std::ostream* os) {
    *os << nameOf(h);
}

class HostileFolderTest : public GameProcessTest, public ::testing::WithParamInterface<Hostile> {
protected:
    // Runs before the base destructor, which matters: remove_all cannot delete a folder that is
    // still a mount point. MNT_DETACH lets go even if something still has a file open there.
    ~HostileFolderTest() override {
        if (mounted_) {
            ::umount2(data().c_str(), MNT_DETACH);
        }
    }

    [[nodiscard]] fs::path outside() const { return scratch_ / "outside"; }
    [[nodiscard]] fs::path victim() const { return outside() / "victim"; }

    // Everything outside the data folder the test can see: a folder with a
    // file that the planted links point at.
    std::map<fs::path, std::string> outsideNow() const {
        // Comparing two of these maps shows a file added, removed or changed. The folder must
        // exist already, since the iterator throws when it does not.
        std::map<fs::path, std::string> now;
        for (const auto& e : fs::recursive_directory_iterator(outside())) {
            now[e.path()] = e.is_regular_file() ? fileBytes(e.path()) : "(not a file)";
        }
        return now;
    }

    void link(const fs::path& at) {
        fs::create_directories(at.parent_path());
        fs::create_symlink(victim(), at);
    }

    // A small file system of its own for the data folder, that can be filled.
    bool mountSmallDisk() {
        fs::create_directories(data());
        // Mounting needs privileges the test run may lack; then the caller skips. It has to come
        // before the first runs, because a mount made later would hide the profile they saved.
        if (::mount("tmpfs", data().c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
            std::printf("skipped: cannot mount a small file system here (%s)\n", std::strerror(errno));
            return false;
        }
        // Set only once the mount has succeeded, so the destructor never detaches something this
        // test did not mount.
        mounted_ = true;
        return true;
    }

    // Writes until the disk has no room left.
    void fill(const fs::path& file) {
        std::ofstream out(file, std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
        out.close();
        // The 64 KiB blocks can stop with a smaller gap left over. A second stream, as the first
        // one is now in a failed state, closes that gap byte by byte; the flush after each byte
        // makes a refusal show at once instead of sitting in the buffer.
        std::ofstream tail(file.string() + ".tail", std::ios::binary);
        while (tail.put('f') && tail.flush()) {
        }
    }

    bool mounted_ = false;
};

TEST_P(HostileFolderTest, TheGameStartsAtOnceLosesNothingWritesNothingOutsideAndSaysWhatItFound) {
    const Hostile hostile = GetParam();
    if (hostile == Hostile::FullDisk && !mountSmallDisk()) {
        GTEST_SKIP() << "no small file system to fill";
    }
    fs::create_directories(outside());
    std::ofstream(victim()) << "not the game's";

    const Counters before = firstRuns();
    const fs::path lock = data() / engine::DataFolderLock::kFileName;
    const fs::path runs = data() / "runs";
    const fs::path local = data() / "fernvault.data";
    std::string wal;
    std::vector<fs::path> staleOnes;
    switch (hostile) {
    case Hostile::LockIsAFolder:
        fs::remove(lock);
        fs::create_directory(lock);
        break;
    case Hostile::LockIsALink:
        fs::remove(lock);
        link(lock);
        break;
    case Hostile::LockIsAPipe:
        fs::remove(lock);
        // A plain blocking open of a pipe waits for someone at its other end, and nobody is there.
        // A game that opened it that way would hang and miss the time limits below.
        ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
        break;
    case Hostile::PlantedTemporaries:
        // Links under the names this version and older ones write to, and
        // what a kill left behind: only the latter is the game's to remove.
        for (const fs::path& at :
             {runs / "best-colours.gwr.tmp", runs / "best-colours.gwr.tmp-0000abcd",
              runs / "run-20990101T000000000Z-colours-099.gwr.tmp", local / "install-id.new-4242",
              local / "install-id.tmp-deadbeef", data() / "leaderboard" / "player.json.tmp"}) {
            link(at);
        }
        // The names alone do not tell these from the planted ones: best-colours.gwr.tmp-01234567
        // has the same shape as the link ending in -0000abcd. The difference is that these are
        // regular files. Their folders exist because link() made them just above.
        staleOnes = {runs / "best-colours.gwr.tmp-01234567", local / "install-id.new-777",
                     data() / "leaderboard" / "outbox.json.tmp"};
        for (const fs::path& stale : staleOnes) {
            std::ofstream(stale) << "left by a kill";
        }
        break;
    case Hostile::LoneLog: {
        // A kill leaves the log not yet folded in; then the database goes.
        ChildProcess game({gameArgs({"--runs", "1000000", "--seed", "5", "--miss-after", "0-3"}), {}, false});
        // Waiting for the third run gives the log something to hold, and a million runs keep the
        // game from ending first. A normal close would fold the log in and delete it, hence
        // SIGKILL.
        ASSERT_TRUE(game.pumpUntilLine("run 3 ", 30s));
        game.kill(SIGKILL);
        (void)game.waitFor(30s);
        ASSERT_TRUE(fs::exists(storeFile().string() + "-wal"));
        fs::remove(storeFile());
        fs::remove(storeFile().string() + "-shm");
        wal = fileBytes(storeFile().string() + "-wal");
        break;
    }
    case Hostile::FullDisk:
        fill(data() / "filler");
        break;
    }
    const std::string storeBefore = fileBytes(storeFile());
    const auto outsideBefore = outsideNow();

    const auto launched = std::chrono::steady_clock::now();
    ChildProcess game({gameArgs({"--runs", "2", "--seed", "3", "--miss-after", "1-3"}), {}, false});
    // The wait allows 30 s although the limit is 2 s, so a start of 5 s is reported as too slow
    // and the remaining checks still run.
    ASSERT_TRUE(game.pumpUntilLine("run 1 ", 30s)) << game.err();
    const auto started = std::chrono::steady_clock::now() - launched;
    status_ = game.waitFor(60s);
    ASSERT_TRUE(status_ && status_->exited) << "the game did not end by itself:\n" << game.err();
    EXPECT_LT(started, 2s) << "to its first run";
    std::printf(
        "%s: the first run ended %lld ms after the start\n", nameOf(hostile).c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(started).count()));

    EXPECT_EQ(outsideNow(), outsideBefore) << "something outside the data folder changed";
    const std::string& err = game.err();
    const std::vector<int> played = playedColumn(game);
    ASSERT_EQ(played.size(), 2u) << err;
    switch (hostile) {
    case Hostile::LockIsAFolder:
    case Hostile::LockIsALink:
    case Hostile::LockIsAPipe: {
        const char* what = hostile == Hostile::LockIsAFolder ? "it is a folder"
                           : hostile == Hostile::LockIsALink ? "it is a symbolic link"
                                                             : "it is a pipe";
        EXPECT_NE(err.find("cannot be sure this is the only copy of the game"), std::string::npos) << err;
        EXPECT_NE(err.find(lock.string() + ": " + what), std::string::npos) << err;
        EXPECT_NE(err.find("progress was not saved"), std::string::npos) << err;
        EXPECT_EQ(status_->code, kExitNotSaved);
        // The count goes up in memory from the saved profile, so 3 saved games would show 4 here,
        // while the file itself must stay as it was.
        EXPECT_EQ(played.front(), before.gamesPlayed + 1) << "the saves were read";
        EXPECT_EQ(fileBytes(storeFile()), storeBefore) << "nothing was written without the lock";
        EXPECT_TRUE(game.lines("saved ").empty());
        break;
    }
    case Hostile::PlantedTemporaries:
        EXPECT_EQ(status_->code, 0) << err;
        EXPECT_EQ(played.front(), before.gamesPlayed + 1);
        for (const fs::path& stale : staleOnes) {
            // symlink_status looks at the entry itself and does not follow a link to its target.
            EXPECT_FALSE(fs::exists(fs::symlink_status(stale))) << stale << " was left";
        }
        EXPECT_TRUE(fs::is_symlink(runs / "best-colours.gwr.tmp")) << "a link is not the game's to remove";
        // Had the game written through a planted link and renamed it into place, this name would
        // now be a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(runs / "best-colours.gwr")));
        EXPECT_GE(readStore(storeFile()).counters().gamesPlayed, before.gamesPlayed + 2);
        break;
    case Hostile::LoneLog: {
        EXPECT_NE(err.find("was left without its database"), std::string::npos) << err;
        EXPECT_EQ(played.front(), 1) << "a fresh store";
        // What the log held is kept, byte for byte, for the player or a tool.
        const auto aside = filesStartingWith(std::string(GameStart::kPreferencesFile) + ".damaged-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fileBytes(aside.front()), wal);
        EXPECT_EQ(status_->code, 1) << "the error it logged";
        break;
    }
    case Hostile::FullDisk: {
        EXPECT_NE(err.find("the disk is full"), std::string::npos) << err;
        EXPECT_EQ(played.front(), before.gamesPlayed + 1) << "the saves were read";
        EXPECT_EQ(status_->code, kExitNotSaved) << err;
        // Room is made first because readStore opens the database for writing, and SQLite may need
        // space to recover the log.
        fs::remove(data() / "filler");
        fs::remove(data() / "filler.tail");
        const Store store = readStore(storeFile());
        ASSERT_EQ(store.integrity, "ok");
        // At least, not exactly: a run may have been saved before the space ran out, but what was
        // there before must remain.
        EXPECT_GE(store.counters().gamesPlayed, before.gamesPlayed);
        std::int32_t best = 0;
        std::size_t errors = 0;
        EXPECT_EQ(profileCheck(data(), best, errors), 0);
        break;
    }
    }
}

// A new Hostile value does not run until it is listed here; it also needs its case in nameOf and
// in both switches.
INSTANTIATE_TEST_SUITE_P(Folders, HostileFolderTest,
                         ::testing::Values(Hostile::LockIsAFolder, Hostile::LockIsALink, Hostile::LockIsAPipe,
                                           Hostile::PlantedTemporaries, Hostile::LoneLog, Hostile::FullDisk),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
} // namespace glintway::reliability
