#include "FolderHolder.hpp"

#include "engine/DataFolderLock.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using engine::DataFolderLock;
using engine::testing::FolderHolder;
namespace fs = std::filesystem;

extern char** environ;

namespace {

class DataFolderLockTest : public ::testing::Test {
protected:
    DataFolderLockTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-lock-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
    }
    ~DataFolderLockTest() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
};

TEST_F(DataFolderLockTest, OneProcessHoldsTheFolderAndItsStoresShareTheLock) {
    auto first = DataFolderLock::acquire(dir_.string());
    ASSERT_TRUE(first->held()) << first->error();
    EXPECT_TRUE(fs::is_regular_file(dir_ / DataFolderLock::kFileName));
    // The same folder by another spelling, from the same process: shared.
    auto second = DataFolderLock::acquire((dir_ / "." / "").string());
    EXPECT_EQ(second.get(), first.get());
}

TEST_F(DataFolderLockTest, AnotherProcessFindsItHeldAndWhoHoldsIt) {
    FolderHolder holder((dir_ / "prefs.db").string());
    ASSERT_TRUE(holder.holding());
    auto lock = DataFolderLock::acquire(dir_.string());
    EXPECT_EQ(lock->state(), DataFolderLock::State::HeldElsewhere);
    EXPECT_EQ(lock->holder(), static_cast<long>(holder.pid()));
    // Not kept for this process: once the other goes, the folder is free.
    holder.stop();
    EXPECT_TRUE(DataFolderLock::acquire(dir_.string())->held());
}

TEST_F(DataFolderLockTest, AKilledHolderLeavesTheFolderFree) {
    FolderHolder holder((dir_ / "prefs.db").string());
    ASSERT_TRUE(holder.holding());
    holder.kill();
    EXPECT_TRUE(DataFolderLock::acquire(dir_.string())->held());
}

TEST_F(DataFolderLockTest, AProgramTheGameStartsDoesNotKeepTheLock) {
    // An address opener or a browser started by the game may outlive it.
    pid_t child = -1;
    {
        auto lock = DataFolderLock::acquire(dir_.string());
        ASSERT_TRUE(lock->held());
        char sleepProgram[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {sleepProgram, seconds, nullptr};
        ASSERT_EQ(posix_spawn(&child, sleepProgram, nullptr, nullptr, argv, environ), 0);
    }
    // This process let go; the sleeping child still runs.
    FolderHolder next((dir_ / "prefs.db").string());
    EXPECT_TRUE(next.holding()) << "the started program inherited the lock";
    next.stop();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(DataFolderLockTest, AFolderWithoutRoomForTheFileIsUnavailableNotHeldElsewhere) {
    // A folder that is a file: nothing can be made in it, by anyone.
    const fs::path notAFolder = dir_ / "file";
    std::ofstream(notAFolder) << "x";
    auto lock = DataFolderLock::acquire(notAFolder.string());
    EXPECT_EQ(lock->state(), DataFolderLock::State::Unavailable);
    EXPECT_FALSE(lock->error().empty());
}

} // namespace
