#pragma once

#include "server/Store.hpp"
#include "server/VerifierPool.hpp"
#include "server/WorkQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace glintway::server {

// Whether this process should get traffic (/readyz): the database answers
// and takes a committed write, its schema is this server's, and the replay
// workers and store workers are all there. A thread of its own probes every
// `interval` (the probe is a round trip and a write, never made on a thread
// that serves connections), so /readyz answers at once from the last probe;
// a probe older than three intervals (a database that hangs) counts as not
// ready.
class Health {
public:
    struct State {
        bool ready = false;
        std::string why; // what is wrong, in words; empty when ready
        Store::Health store;
        bool workers = false;
        std::chrono::steady_clock::time_point checked;
        std::uint64_t probes = 0;
    };

    Health(Store& store, const VerifierPool& verifier, const WorkQueue& storeWork,
           std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    ~Health();
    Health(const Health&) = delete;
    Health& operator=(const Health&) = delete;

    // The last probe's answer (not ready when it is stale).
    [[nodiscard]] State state() const;
    // Probes now and waits for its answer.
    State probeNow();
    // Until a probe answers `ready` (tests wait for the database to fail or
    // come back without sleeping); false if none did within `limit`.
    [[nodiscard]] bool waitFor(bool ready, std::chrono::milliseconds limit) const;

private:
    void loop();
    [[nodiscard]] State probe();

    Store& store_;
    const VerifierPool& verifier_;
    const WorkQueue& storeWork_;
    std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::condition_variable wake_;
    State state_;
    std::uint64_t started_ = 0;
    bool wanted_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace glintway::server
