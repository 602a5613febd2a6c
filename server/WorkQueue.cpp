/*
 * Runs jobs on a fixed set of threads that share one deque, one mutex and one condition variable.
 * Workers take jobs from the front under the mutex and run them outside it, so posting and the
 * counters stay available meanwhile. Once the threads exist, the counters and the stop flag change
 * only under that mutex.
 */
#include "server/WorkQueue.hpp"

#include "server/ServerLog.hpp"

#include <algorithm>
#include <exception>

namespace glintway::server {

WorkQueue::WorkQueue(std::size_t threads, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)) {
    threads = std::max<std::size_t>(1, threads);
    threads_.reserve(threads);
    running_ = threads; // each leaves only when the queue closes
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // All are woken, since each idle worker must see the flag for join() to return.
    ready_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

bool WorkQueue::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= capacity_) {
            return false;
        }
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

std::size_t WorkQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t WorkQueue::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

bool WorkQueue::alive() const {
    std::lock_guard lock(mutex_);
    return running_ == threads_.size();
}

void WorkQueue::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // With stopping_ set and jobs left, the wait passes at once and the next job is still
            // taken.
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                --running_;
                return; // closing, and nothing left to do
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        try {
            job();
        } catch (const std::exception& e) {
            // A job answers its own faults; one that escapes is a bug, logged.
            ServerLog::error(std::string("a queued job failed: ") + e.what());
        }
        // Declared after `job`, so the mutex is released before the job's captures are destroyed.
        std::lock_guard lock(mutex_);
        --busy_;
    }
}

} // namespace glintway::server
