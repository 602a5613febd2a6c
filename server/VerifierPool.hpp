#pragma once

#include "contract/RunRecord.hpp"
#include "verify/RunVerifier.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace glintway::server {

// Replays submitted runs on a fixed number of worker threads, from a queue
// bounded twice: by its length, and by the replay CPU it holds. Each replay's
// CPU time is measured, and from it the cost of a step; a run whose replay
// would wait longer than `maxWaitSeconds` behind the ones queued is refused
// at once (the caller answers 503 with Retry-After) instead of piling up, so
// the workers stay busy on runs that will be answered in time. Each replay
// runs under the limits (steps, CPU seconds of its thread).
class VerifierPool {
public:
    using Verify = std::function<RunVerifier::Result(const RunRecord&, const RunVerifier::Limits&)>;

    struct Replayed {
        RunVerifier::Result result;
        double cpuSeconds = 0.0;    // of the replay's thread
        double waitedSeconds = 0.0; // in the queue before a worker took it
        // The replay threw (a fault of the verifier, not of the run).
        std::exception_ptr failure;
    };
    using Done = std::function<void(Replayed)>;

    struct Load {
        std::size_t waiting = 0;
        std::size_t busy = 0;
        std::size_t workers = 0;
        double queuedCpuSeconds = 0.0;    // the estimated replay CPU waiting
        double expectedWaitSeconds = 0.0; // for a replay queued now
        double cpuPerStep = 0.0;          // measured
    };

    VerifierPool(Verify verify, std::size_t workers, std::size_t queueCapacity, RunVerifier::Limits limits,
                 double maxWaitSeconds = 2.0);
    // Replays what is queued, then joins the workers.
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Queues the replay; `done` is called on a worker with its result. false
    // (and `done` never called) when the pool has no room for it.
    [[nodiscard]] bool submit(RunRecord record, Done done);
    // The same, the result to come as a future; none when refused.
    [[nodiscard]] std::optional<std::future<RunVerifier::Result>> submit(RunRecord record);

    // None when a replay of `steps` steps would be taken now; else the
    // seconds to wait before sending it again.
    [[nodiscard]] std::optional<double> shedFor(std::uint32_t steps) const;
    // The same for a run not yet read (a replay of the usual cost).
    [[nodiscard]] std::optional<double> shedNow() const;

    [[nodiscard]] Load load() const;
    [[nodiscard]] std::size_t waiting() const;
    [[nodiscard]] std::size_t busy() const;
    [[nodiscard]] std::size_t workers() const { return threads_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Every worker is there to take work.
    [[nodiscard]] bool alive() const;
    // Until `n` replays wait in the queue (tests watch the queue fill without
    // sleeping); false if that did not happen within `limit`.
    [[nodiscard]] bool waitUntilWaiting(std::size_t n, std::chrono::milliseconds limit) const;

private:
    struct Job {
        RunRecord record;
        Done done;
        double cost = 0.0; // estimated CPU seconds
        std::chrono::steady_clock::time_point queued;
    };
    void work();
    [[nodiscard]] double costOf(std::uint32_t steps) const;            // mutex_ held
    [[nodiscard]] std::optional<double> shedLocked(double cost) const; // mutex_ held
    [[nodiscard]] double expectedWaitLocked() const;                   // mutex_ held

    Verify verify_;
    RunVerifier::Limits limits_;
    std::size_t capacity_;
    double maxWaitSeconds_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    mutable std::condition_variable changed_;
    std::deque<Job> queue_;
    double queuedCost_ = 0.0;
    double busyCost_ = 0.0;
    double cpuPerStep_;    // measured, moving average
    double costPerReplay_; // measured, moving average
    std::size_t busy_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace glintway::server
