#pragma once

#include "server/Api.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace glintway::server::test {

// The server's wall clock under a test's hand: it stands still until moved.
class FakeClock {
public:
    explicit FakeClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::now())
        : ms_(std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count()) {}

    [[nodiscard]] std::chrono::system_clock::time_point now() const {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms_.load()));
    }
    void advance(std::chrono::milliseconds by) { ms_ += by.count(); }
    // For Api::setClock; the clock must outlive the server.
    [[nodiscard]] Api::Clock clock() const {
        return [this] {
            return now();
        };
    }

private:
    std::atomic<std::int64_t> ms_;
};

} // namespace glintway::server::test
