#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glintway::server {

// A fixed number of threads taking jobs from a queue of bounded length: the
// work that may wait on the database runs here, never on a thread that
// serves connections. When the queue is full a job is refused at once (the
// caller answers 503 with Retry-After) instead of piling up.
class WorkQueue {
public:
    using Job = std::function<void()>;

    WorkQueue(std::size_t threads, std::size_t capacity);
    // Runs what is queued, then joins the threads.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // false: the queue is full (or closing); the job will not run.
    [[nodiscard]] bool post(Job job);

    [[nodiscard]] std::size_t waiting() const;
    [[nodiscard]] std::size_t busy() const;
    [[nodiscard]] std::size_t threads() const { return threads_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Every thread is there to take work.
    [[nodiscard]] bool alive() const;

private:
    void work();

    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    std::size_t busy_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace glintway::server
