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
// Stores of one process on the same folder share one lock: only another
// process counts as another writer.
class DataFolderLock {
public:
    static constexpr const char* kFileName = "in-use.lock";

    enum class State {
        Held,          // this process is the folder's writer
        HeldElsewhere, // another process holds it
        Unavailable,   // no lock file can be made or opened (a read-only folder without one)
    };

    // Takes the lock on `folder` (which must exist), or shares the one this
    // process holds already. Never throws.
    [[nodiscard]] static std::shared_ptr<DataFolderLock> acquire(const std::string& folder);

    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool held() const { return state_ == State::Held; }
    // The process id the holder wrote into the file (HeldElsewhere), 0 if unknown.
    [[nodiscard]] long holder() const { return holder_; }
    // Why the lock is unavailable.
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] const std::string& file() const { return file_; }

private:
    DataFolderLock() = default;

    State state_ = State::Unavailable;
    int fd_ = -1;
    long holder_ = 0;
    std::string file_;
    std::string error_;
};

} // namespace engine
