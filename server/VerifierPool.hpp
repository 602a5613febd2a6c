#pragma once

#include "contract/RunRecord.hpp"
#include "verify/RunVerifier.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace glintway::server {

// Replays submitted runs on a fixed number of worker threads, from a queue of
// bounded length: when it is full a submission is refused at once (the
// caller answers 503 with Retry-After) instead of piling up. Each replay
// runs under the limits (steps, CPU seconds of its thread).
class VerifierPool {
public:
    using Verify = std::function<RunVerifier::Result(const RunRecord&, const RunVerifier::Limits&)>;

    VerifierPool(Verify verify, std::size_t workers, std::size_t queueCapacity, RunVerifier::Limits limits);
    // Replays what is queued, then joins the workers.
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // The replay's result to come, or none when the queue is full.
    [[nodiscard]] std::optional<std::future<RunVerifier::Result>> submit(RunRecord record);

    [[nodiscard]] std::size_t waiting() const;
    [[nodiscard]] std::size_t busy() const;
    [[nodiscard]] std::size_t workers() const { return threads_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
    struct Job {
        RunRecord record;
        std::promise<RunVerifier::Result> promise;
    };
    void work();

    Verify verify_;
    RunVerifier::Limits limits_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace glintway::server
