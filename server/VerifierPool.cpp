/*
 * Runs a replay function on a fixed set of threads fed by one bounded queue. A caller hands in a
 * record and gets a future; a worker pops the job, replays it outside the lock and fulfils the
 * promise. The queue, the busy count and the stop flag share one mutex.
 */
#include "server/VerifierPool.hpp"

#include <algorithm>
#include <exception>

namespace glintway::server {

VerifierPool::VerifierPool(Verify verify, std::size_t workers, std::size_t queueCapacity,
                           RunVerifier::Limits limits)
    : verify_(std::move(verify)), limits_(limits), capacity_(queueCapacity) {
    workers = std::max<std::size_t>(1, workers);
    threads_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

VerifierPool::~VerifierPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

std::optional<std::future<RunVerifier::Result>> VerifierPool::submit(RunRecord record) {
    std::future<RunVerifier::Result> result;
    {
        std::lock_guard lock(mutex_);
        // A job waits only while every worker is busy; the capacity bounds those.
        const std::size_t idle = threads_.size() - std::min(threads_.size(), busy_);
        // Idle workers add room for jobs they have yet to pick up: with 4 workers, 1 busy and
        // capacity 2, up to 5 jobs may wait and a sixth is refused.
        if (stopping_ || queue_.size() >= capacity_ + idle) {
            return std::nullopt;
        }
        queue_.push_back(Job{std::move(record), {}});
        // Taken under the lock, since a worker may move the job out once it is released.
        result = queue_.back().promise.get_future();
    }
    ready_.notify_one();
    return result;
}

std::size_t VerifierPool::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t VerifierPool::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

void VerifierPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping, and nothing left to replay
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        try {
            job.promise.set_value(verify_(job.record, limits_));
        } catch (...) {
            // A throwing replay reaches the caller through the future, and the worker lives on.
            job.promise.set_exception(std::current_exception());
        }
        std::lock_guard lock(mutex_);
        --busy_;
    }
}

} // namespace glintway::server
