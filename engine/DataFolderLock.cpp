#include "engine/DataFolderLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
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
#endif

} // namespace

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
    bool writable = true;
    int fd = ::open(lock->file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A folder or file we may not write: a lock on the file as it is
        // still keeps two copies apart.
        writable = false;
        fd = ::open(lock->file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        lock->error_ = std::strerror(errno);
        return lock;
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            lock->state_ = State::HeldElsewhere;
            lock->holder_ = readHolder(fd);
        } else {
            lock->error_ = std::strerror(why);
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
