#include "engine/DataFolderLock.hpp"

#include "engine/SafeFile.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <system_error>

namespace engine {

namespace {

namespace fs = std::filesystem;

// The locks this process holds, by folder, so a second store on the same
// folder shares the first one's instead of finding it "held elsewhere"
// (flock locks conflict between two opens even within one process).
std::mutex gMutex;
std::map<std::string, std::weak_ptr<DataFolderLock>>& heldLocks() {
    static std::map<std::string, std::weak_ptr<DataFolderLock>> locks;
    return locks;
}

std::string folderKey(const std::string& folder) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return ec ? folder : canonical.string();
}

#ifndef __EMSCRIPTEN__
long readHolder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) {
        return 0;
    }
    long pid = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > 1'000'000'000L) {
            return 0;
        }
    }
    return pid;
}

bool alive(long pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// What stands where the lock file should be, when it is no regular file.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "it is a pipe";
    }
    if (S_ISLNK(mode)) {
        return "it is a symbolic link";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device";
    }
    return "it is not a regular file";
}

// Opens the lock file without following a link or blocking on a pipe.
int openLockFile(const std::string& file, int access) {
    const int flags = access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (access == O_RDWR ? O_CREAT : 0);
    return ::open(file.c_str(), flags, 0600);
}
#endif

} // namespace

long DataFolderLock::flockHolder([[maybe_unused]] int fd) {
#ifdef __EMSCRIPTEN__
    return 0;
#else
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return 0;
    }
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:1234567 0 EOF"; a waiter's line has "->".
    const std::string device = fmt::format("{:02x}:{:02x}:{}", major(st.st_dev), minor(st.st_dev), st.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number;
        std::string kind;
        std::string advisory;
        std::string access;
        long pid = 0;
        std::string where;
        if (!(words >> number >> kind) || kind == "->" || kind != "FLOCK") {
            continue;
        }
        if (words >> advisory >> access >> pid >> where && where == device && pid > 0) {
            return pid;
        }
    }
    return 0;
#endif
}

std::shared_ptr<DataFolderLock> DataFolderLock::acquire(const std::string& folder) {
    const std::string key = folderKey(folder);
    std::lock_guard<std::mutex> guard(gMutex);
    auto& held = heldLocks();
    if (auto it = held.find(key); it != held.end()) {
        if (auto shared = it->second.lock()) {
            return shared;
        }
        held.erase(it);
    }

    std::shared_ptr<DataFolderLock> lock(new DataFolderLock());
    lock->file_ = (fs::path(key) / kFileName).string();
#ifdef __EMSCRIPTEN__
    // One page, one game: the browser has no second process on these files.
    lock->state_ = State::Held;
    return lock;
#else
    const std::string& file = lock->file_;
    bool writable = true;
    int fd = openLockFile(file, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A folder or file this process may not write: a lock on the file as
        // it is still keeps two copies apart.
        const int denied = errno;
        writable = false;
        fd = openLockFile(file, O_RDONLY);
        if (fd < 0 && errno == ENOENT) {
            lock->state_ = State::Unwritable;
            lock->error_ = SafeFile::errorOf("cannot make the lock file", file, denied).message;
            return lock;
        }
    }
    if (fd < 0) {
        const int why = errno;
        struct stat there {};
        if (::lstat(file.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
            lock->error_ = fmt::format("cannot use the lock file {}: {}", file, kindOf(there.st_mode));
        } else {
            lock->error_ = SafeFile::errorOf("cannot open the lock file", file, why).message;
        }
        return lock;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        lock->error_ = SafeFile::errorOf("cannot look at the lock file", file, errno).message;
        ::close(fd);
        return lock;
    }
    if (!S_ISREG(st.st_mode)) {
        lock->error_ = fmt::format("cannot use the lock file {}: {}", file, kindOf(st.st_mode));
        ::close(fd);
        return lock;
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            lock->state_ = State::HeldElsewhere;
            // The kernel knows who holds it; the file's own id may be the
            // last holder's, not yet overwritten by the one that has it now.
            lock->holder_ = flockHolder(fd);
            if (lock->holder_ == 0) {
                const long written = readHolder(fd);
                lock->holder_ = alive(written) && written != static_cast<long>(::getpid()) ? written : 0;
            }
        } else {
            lock->error_ = SafeFile::errorOf("cannot lock", file, why).message;
        }
        ::close(fd);
        return lock;
    }
    lock->fd_ = fd;
    lock->state_ = State::Held;
    if (writable) {
        // Only for the message the next copy shows; the lock itself is what counts.
        const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t wrote = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
    }
    held[key] = lock;
    return lock;
#endif
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) {
        // Closing the last descriptor of the open file releases the flock.
        ::close(fd_);
    }
}

} // namespace engine
