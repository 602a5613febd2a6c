#pragma once

#include "engine/DataFolderLock.hpp"
#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace engine::testing {

// Another process that opens a preferences store on `file` (and so holds its
// folder's lock) until this object goes, or until kill() ends it as a crash
// would. Made with fork, so it is a real second process; it signals once the
// store is open.
class FolderHolder {
public:
    explicit FolderHolder(const std::string& file) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            {
                Log log;
                auto store = PreferencesStore::open(file, log);
                const char state = store->problem() == PreferencesStore::Problem::None ? '1' : '0';
                [[maybe_unused]] auto wrote = ::write(ready[1], &state, 1);
                char c = 0;
                while (::read(release[0], &c, 1) > 0) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char state = 0;
        holding_ = ::read(ready[0], &state, 1) == 1 && state == '1';
        ::close(ready[0]);
    }

    ~FolderHolder() { stop(); }
    FolderHolder(const FolderHolder&) = delete;
    FolderHolder& operator=(const FolderHolder&) = delete;

    // True once the other process has the store open as its folder's writer.
    [[nodiscard]] bool holding() const { return holding_; }
    [[nodiscard]] pid_t pid() const { return pid_; }

    // Ends the other process with SIGKILL: no clean-up of its own runs.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            stop();
        }
    }

    // Lets it close its store and exit.
    void stop() {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

} // namespace engine::testing
