#include "FolderHolder.hpp"

#include "engine/DataFolderLock.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

TEST_F(DataFolderLockTest, TheHolderNamedIsTheLiveOneNotThePidLeftInTheFile) {
    FolderHolder holder((dir_ / "prefs.db").string());
    ASSERT_TRUE(holder.holding());
    // A copy that took the lock a moment ago has not written its id yet: the
    // file still names the one before it (here a process that is alive, so
    // only the kernel's own record tells them apart).
    {
        std::ofstream stale(dir_ / DataFolderLock::kFileName, std::ios::trunc);
        stale << ::getppid() << "\n";
    }
    auto lock = DataFolderLock::acquire(dir_.string());
    EXPECT_EQ(lock->state(), DataFolderLock::State::HeldElsewhere);
    EXPECT_EQ(lock->holder(), static_cast<long>(holder.pid()));
}

// Whatever stands in place of the lock file, the lock is not taken and the
// copy knows it cannot be sure it is alone: never "held", never a hang, and
// nothing the thing points at is touched.
TEST_F(DataFolderLockTest, AnythingButARegularLockFileMeansTheLockIsUnavailable) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    const fs::path victim = outside / "victim";
    std::ofstream(victim) << "not the game's";
    struct Case {
        const char* name;
        const char* words; // what the error says of it
        std::function<bool(const fs::path&)> plant;
    };
    const std::vector<Case> cases{
        {"a folder", "it is a folder",
         [](const fs::path& f) {
             return fs::create_directory(f);
         }},
        {"a link to a file outside", "symbolic link",
         [&](const fs::path& f) {
             return ::symlink(victim.c_str(), f.c_str()) == 0;
         }},
        {"a link to nowhere", "symbolic link",
         [&](const fs::path& f) {
             return ::symlink((outside / "made").c_str(), f.c_str()) == 0;
         }},
        {"a pipe", "it is a pipe",
         [](const fs::path& f) {
             return ::mkfifo(f.c_str(), 0600) == 0;
         }},
        {"a socket", "it is a socket",
         [](const fs::path& f) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, f.c_str(), sizeof address.sun_path - 1);
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         }},
        // Root may make one; anyone else skips it.
        {"a device", "it is a device",
         [](const fs::path& f) {
             return ::mknod(f.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_ / c.name;
        fs::create_directories(folder);
        const fs::path file = folder / DataFolderLock::kFileName;
        if (!c.plant(file)) {
            std::printf("skipped: cannot make %s here (%s)\n", c.name, std::strerror(errno));
            continue;
        }
        auto lock = DataFolderLock::acquire(folder.string());
        EXPECT_EQ(lock->state(), DataFolderLock::State::Unavailable);
        EXPECT_FALSE(lock->held());
        EXPECT_NE(lock->error().find(file.string()), std::string::npos) << lock->error();
        EXPECT_NE(lock->error().find(c.words), std::string::npos) << lock->error();
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the game's");
    EXPECT_FALSE(fs::exists(outside / "made"));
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
