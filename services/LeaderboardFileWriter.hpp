#pragma once

#include "contract/Result.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace glintway {

// Writes the leaderboard's files on a thread of its own, so a slow disk
// (a sync can take tens of milliseconds) never holds a frame: put() only
// queues. Writes go in the order they were put; a write put while the last
// one queued is of the same file and not yet started replaces it (only the
// newest bytes of a file matter). The bytes are made on the worker too.
//
// Each put() has a number; done() says up to which number every write has
// ended (written or failed), so a caller can wait for a file to be on disk
// before it acts on it, without blocking. Failures are kept for the caller's
// thread (the log is not the worker's to touch).
//
// The worker starts with the first put(); the destructor ends what is
// queued, then the worker. Where no thread can be had (the browser build,
// whose file system is memory anyway) put() writes at once.
class LeaderboardFileWriter {
public:
    // How a file is written: by default its folder made (0700) and the file
    // through SafeFile (a synced temporary renamed over it, the folder
    // synced). Tests and benchmarks put a slow disk here.
    using Write = std::function<Status(const std::string& path, std::string_view bytes, unsigned mode)>;

    explicit LeaderboardFileWriter(Write write = {});
    ~LeaderboardFileWriter();
    LeaderboardFileWriter(const LeaderboardFileWriter&) = delete;
    LeaderboardFileWriter& operator=(const LeaderboardFileWriter&) = delete;

    // The default write.
    [[nodiscard]] static Status writeSafely(const std::string& path, std::string_view bytes, unsigned mode);

    // Queues `path` to be written with what `bytes` makes; its number.
    std::uint64_t put(std::string path, std::function<std::string()> bytes, unsigned mode);
    // Every write numbered up to this has ended.
    [[nodiscard]] std::uint64_t done() const;
    // The failures since the last call, each naming its file.
    [[nodiscard]] std::vector<Error> takeFailures();
    // Blocks until every write put so far has ended (for the end of a
    // session and for tests; never from a frame).
    void wait();

private:
    struct Job {
        std::uint64_t number = 0;
        std::string path;
        std::function<std::string()> bytes;
        unsigned mode = 0600;
    };

    void run();
    [[nodiscard]] Status writeJob(const Job& job) const;

    Write write_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Job> jobs_;
    std::vector<Error> failures_;
    std::uint64_t next_ = 0;
    std::uint64_t done_ = 0;
    bool stop_ = false;
    // No worker can be had (the browser build): each put() writes at once.
    bool inline_ = false;
    std::thread worker_;
};

} // namespace glintway
