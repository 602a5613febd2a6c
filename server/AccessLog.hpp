#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace glintway::server {

// One JSON line per answered request, for the operator's tools:
//   {"time": "2026-12-24T13:05:42.123Z", "address": "203.0.113.9", "method": "POST",
//    "route": "runs", "status": 200, "bytes": 187, "ms": 41.2, "player": "6f1c…"}
// `route` is the endpoint's name (a fixed set), never the path a client
// sent; `player` is the player id when the request carried a valid token
// (absent otherwise); tokens are never written. Lines are written by a
// thread of their own from a bounded queue, so a slow disk or pipe never
// holds a request; when the queue is full lines are dropped and counted.
class AccessLog {
public:
    struct Line {
        std::chrono::system_clock::time_point time;
        std::string address;
        std::string method;
        std::string route;
        int status = 0;
        std::size_t bytes = 0;
        double milliseconds = 0.0;
        std::string player;
    };

    static constexpr std::size_t kQueue = 8192;

    // `where`: a file (appended), "-" for standard output, "" for none.
    // Throws std::runtime_error when the file cannot be opened.
    explicit AccessLog(const std::string& where);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void write(Line line);
    [[nodiscard]] bool enabled() const { return out_ != nullptr; }
    [[nodiscard]] std::uint64_t dropped() const;
    [[nodiscard]] static std::string format(const Line& line);

private:
    void drain();

    std::FILE* out_ = nullptr;
    bool owned_ = false;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Line> queue_;
    std::uint64_t dropped_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

} // namespace glintway::server
