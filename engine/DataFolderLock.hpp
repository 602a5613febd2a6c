#pragma once

#include <memory>
#include <string>

namespace engine {

// One writer per data folder: an advisory lock (flock) on a file in it, held
// as long as this object lives. Two copies of the game on one folder would
// each write back the keys they changed from their own stale view, so the
// second copy must know it is second. The lock goes with the process (a
// SIGKILL releases it too); children started by the game do not inherit it.
//
// Anything that keeps the lock from being taken (the lock file is a folder, a
// link, a pipe or a device; the disk is full; flock fails) means this copy
// cannot be sure it is alone, and must not write: only a folder that this
// process may not write at all, with no lock file in it, is told apart
// (nothing can be saved there anyway, and reading is safe).
//
// Stores of one process on the same folder share one lock: only another
// process counts as another writer.
class DataFolderLock {
public:
    static constexpr const char* kFileName = "in-use.lock";

    enum class State {
        Held,          // this process is the folder's writer
        HeldElsewhere, // another process holds it
        Unwritable,    // this process may not write the folder, and no lock file is there to lock
        Unavailable,   // the lock cannot be taken: this copy cannot be sure it is alone (error())
    };

    // Takes the lock on `folder` (which must exist), or shares the one this
    // process holds already. Never throws; never blocks (a pipe in place of
    // the file included).
    [[nodiscard]] static std::shared_ptr<DataFolderLock> acquire(const std::string& folder);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool held() const { return state_ == State::Held; }
    // The process holding the lock (HeldElsewhere): the kernel's own record
    // of the lock where it has one, else the id the holder wrote into the
    // file if that process is alive; 0 if unknown.
    [[nodiscard]] long holder() const { return holder_; }
    // Why the lock is unavailable or the folder unwritable, naming the file.
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::string& file() const { return file_; }

    // The process that holds a flock on the file open as `fd`, from the
    // kernel's table of locks (/proc/locks); 0 if none is listed.
    [[nodiscard]] static long flockHolder(int fd);

private:
    DataFolderLock() = default;

    State state_ = State::Unavailable;
    int fd_ = -1;
    long holder_ = 0;
    std::string file_;
    std::string error_;
};

} // namespace engine
