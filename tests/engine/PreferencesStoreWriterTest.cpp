// The store's writer thread: a frame only hands its changes over, the writer
// commits them in order with the game's other files, and what it finds (a
// failure, a success) reaches the game at a later frame. And the lock that
// cannot be taken, and a log left without its database.

#include "PreferencesPeek.hpp"

#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using engine::Log;
using engine::PreferencesStore;
using engine::testing::PreferencesPeek;
namespace fs = std::filesystem;

namespace {

class PreferencesStoreWriterTest : public ::testing::Test {
protected:
    PreferencesStoreWriterTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-writer-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        file_ = (dir_ / "prefs.db").string();
    }
    ~PreferencesStoreWriterTest() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::unique_ptr<PreferencesStore> openInBackground() {
        auto store = PreferencesStore::open(file_, log_);
        store->startBackgroundWriter();
        EXPECT_TRUE(store->writesInBackground());
        return store;
    }

    // An int read straight from the file through a connection of its own.
    std::optional<std::int64_t> peek(const std::string& key) const {
        return PreferencesPeek::intOf(file_, key);
    }

    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    std::string file_;
    Log log_;
};

// Holds the writer inside a job until opened: a disk as slow as the test likes.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void waitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

TEST_F(PreferencesStoreWriterTest, AFrameNeverWaitsForTheDiskAndTheSavesArriveInOrderWithTheFiles) {
    auto store = openInBackground();
    store->setInt("games", 1);
    ASSERT_TRUE(store->commit());

    // The disk stalls inside a file's write.
    Gate disk;
    std::vector<std::string> seen;
    store->writeInOrder([&] {
        disk.wait();
        // Written after the first frame, before the next: it sees only the first.
        seen.push_back("file sees games=" + std::to_string(peek("games").value_or(-1)));
        return [&] {
            seen.push_back("file reported");
        };
    });
    disk.waitUntilEntered();
    // Frames go on meanwhile: each hands its changes over and returns.
    for (int games = 2; games <= 5; ++games) {
        store->setInt("games", games);
        EXPECT_TRUE(store->commit());
    }
    EXPECT_EQ(store->getInt("games"), 5) << "memory has the changes at once";
    EXPECT_EQ(store->savedInt("games"), 1) << "only what was reported written counts as saved";
    EXPECT_TRUE(store->dirty());
    EXPECT_TRUE(seen.empty());

    disk.open();
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(seen, (std::vector<std::string>{"file sees games=1", "file reported"}));
    EXPECT_EQ(peek("games"), 5);
    EXPECT_EQ(store->savedInt("games"), 5);
    EXPECT_FALSE(store->dirty());
    // The four frames waiting behind the file went in together: never split.
    EXPECT_GE(store->commitCount(), 2u);
    EXPECT_LE(store->commitCount(), 5u);
}

TEST_F(PreferencesStoreWriterTest, AFailureReachesTheGameAtALaterFrameAndTheChangesAreRetried) {
    auto store = openInBackground();
    double now = 10.0;
    store->setClock([&] { return now; });
    store->setInt("seed", 1);
    ASSERT_TRUE(store->flush());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    store->setInt("x", 10);
    // Handed over: the frame does not know yet.
    store->commit();
    // A job behind it tells when the writer has been through.
    bool through = false;
    store->writeInOrder([&] {
        return [&] {
            through = true;
        };
    });
    while (!through) {
        now += 0.001;
        store->commit();
    }
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::WriteFailing);
    EXPECT_FALSE(store->commit());
    EXPECT_TRUE(log_.containsError("cannot save to " + file_));
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(store->savedInt("x", -1), -1);

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    store->setInt("y", 20);
    now += 5.0; // past any back-off
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::None);
    EXPECT_EQ(peek("x"), 10);
    EXPECT_EQ(peek("y"), 20);
    EXPECT_EQ(log_.errorCount(), 1u);
}

TEST_F(PreferencesStoreWriterTest, AHeldKeyStaysOffTheDiskUntilReleasedAndThenGoesAfterWhatWasWrittenFirst) {
    auto store = openInBackground();
    store->setInt("best", 3);
    ASSERT_TRUE(store->flush());

    store->holdBack("best");
    store->setInt("best", 9);
    store->setInt("games", 4); // the frame's other changes go as usual
    store->commit();
    bool through = false;
    store->writeInOrder([&] {
        return [&] {
            through = true;
        };
    });
    while (!through) {
        store->commit();
    }
    EXPECT_EQ(peek("games"), 4);
    EXPECT_EQ(peek("best"), 3) << "held back";
    EXPECT_EQ(store->getInt("best"), 9);

    // What must be on the disk first, then the release: the value follows it.
    std::optional<std::int64_t> bestWhenTheRecordWasWritten;
    store->writeInOrder([&] {
        bestWhenTheRecordWasWritten = peek("best");
        return PreferencesStore::Done();
    });
    store->release("best");
    store->commit();
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(bestWhenTheRecordWasWritten, 3);
    EXPECT_EQ(peek("best"), 9);

    // The last commit writes what is still held: the game is ending.
    store->holdBack("best");
    store->setInt("best", 12);
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(peek("best"), 12);
}

TEST_F(PreferencesStoreWriterTest, ALockFileThatIsAFolderKeepsTheCopyFromWritingAndSaysWhy) {
    {
        auto store = PreferencesStore::open(file_, log_);
        store->setInt("GamesPlayed", 40);
    }
    const std::string before = bytesOf(file_);
    fs::remove(dir_ / "in-use.lock");
    fs::create_directory(dir_ / "in-use.lock");

    auto store = PreferencesStore::open(file_, log_);
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::NotAlone);
    EXPECT_FALSE(store->holdsDataFolder());
    EXPECT_EQ(store->getInt("GamesPlayed"), 40) << "the saves are shown";
    EXPECT_TRUE(log_.containsError("cannot be sure this is the only copy of the game"));
    EXPECT_TRUE(log_.containsError((dir_ / "in-use.lock").string() + ": it is a folder"));
    store->setInt("GamesPlayed", 41);
    store->commit();
    store.reset();
    EXPECT_TRUE(PreferencesStore::changesLostInProcess());
    EXPECT_EQ(bytesOf(file_), before) << "nothing was written without the lock";
    // Reading may leave an empty log beside it (SQLite's), never a written one.
    EXPECT_TRUE(!fs::exists(file_ + "-wal") || fs::file_size(file_ + "-wal") == 0);
}

TEST_F(PreferencesStoreWriterTest, ALogLeftWithoutItsDatabaseIsSetAsideAndSaidSo) {
    // A log with saves in it, as a kill leaves it, whose database then went.
    std::string log;
    {
        auto store = PreferencesStore::open(file_, log_);
        store->setInt("GamesPlayed", 77);
        ASSERT_TRUE(store->commit());
        log = bytesOf(file_ + "-wal");
        ASSERT_FALSE(log.empty());
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(file_ + suffix);
    }
    std::ofstream(file_ + "-wal", std::ios::binary) << log;

    auto store = PreferencesStore::open(file_, log_);
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::None);
    EXPECT_TRUE(log_.containsError(file_ + "-wal was left without its database"));
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().filename().string().starts_with("prefs.db.damaged-")) {
            aside.push_back(e.path());
        }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(aside[0].string().ends_with("-wal"));
    EXPECT_EQ(bytesOf(aside[0]), log) << "kept byte for byte";
    EXPECT_FALSE(store->hasKey("GamesPlayed"));
    store->setInt("GamesPlayed", 1);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(peek("GamesPlayed"), 1);
}

} // namespace
