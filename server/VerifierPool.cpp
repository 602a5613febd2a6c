/*
 * Runs replays on worker threads and refuses new ones when the estimated wait grows too long.
 * submit prices a job from its step count, queues it and wakes a worker; work takes it, replays it
 * outside the lock, feeds the measured CPU time back into the estimates and hands the result to
 * the job's callback. The queue, the cost sums, the averages and the counters are all guarded by
 * mutex_. ready_ wakes workers, and changed_ wakes those who watch the queue.
 */
#include "server/VerifierPool.hpp"

#include <time.h>

#include <algorithm>
#include <exception>

namespace glintway::server {

namespace {

// Before the first replay is measured: about a microsecond a step (a
// 200-point run of 57,000 steps in some 50 ms on a desktop core).
constexpr double kFirstCpuPerStep = 1e-6;
constexpr double kAverage = 0.1; // weight of each new measurement

// The clock belongs to the calling thread, so both readings of a difference must be taken on the
// same worker.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

VerifierPool::VerifierPool(Verify verify, std::size_t workers, std::size_t queueCapacity,
                           RunVerifier::Limits limits, double maxWaitSeconds)
    : verify_(std::move(verify)), limits_(limits), capacity_(queueCapacity), maxWaitSeconds_(maxWaitSeconds),
      cpuPerStep_(kFirstCpuPerStep), costPerReplay_(kFirstCpuPerStep * 20000) {
    workers = std::max<std::size_t>(1, workers);
    threads_.reserve(workers);
    running_ = workers; // each leaves only when the pool closes
    for (std::size_t i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

VerifierPool::~VerifierPool() {
    {
        // Set under the mutex, or a worker that has just tested its wait condition but is not yet
        // asleep could miss the wake-up and never be joined.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
}

// A record may claim any number of steps, so the estimate is capped at the step limit.
double VerifierPool::costOf(std::uint32_t steps) const {
    return static_cast<double>(std::min(steps, limits_.maxSteps)) * cpuPerStep_;
}

// With two workers, 3 s queued and 1 s at work, the estimate is (3 + 0.5) / 2 = 1.75 s.
double VerifierPool::expectedWaitLocked() const {
    if (busy_ < threads_.size() && queue_.empty()) {
        return 0.0; // a worker is free
    }
    // What is queued, and half of what is at work, spread over the workers.
    return (queuedCost_ + busyCost_ / 2.0) / static_cast<double>(threads_.size());
}

std::optional<double> VerifierPool::shedLocked(double cost) const {
    // Jobs that idle workers are about to take do not count against the capacity: with a capacity
    // of 0 and two idle workers, two jobs may still sit in the queue. The min keeps the unsigned
    // subtraction from wrapping.
    const std::size_t idle = threads_.size() - std::min(threads_.size(), busy_);
    const double wait = expectedWaitLocked();
    if (stopping_ || queue_.size() >= capacity_ + idle) {
        return std::max(1.0, wait + cost);
    }
    if (wait > maxWaitSeconds_) {
        // The time until the wait is back within bounds, plus the job's own cost: a wait of 5 s, a
        // bound of 2 s and a cost of 0.5 s give 3.5 s. It is at least one second.
        return std::max(1.0, wait - maxWaitSeconds_ + cost);
    }
    return std::nullopt;
}

std::optional<double> VerifierPool::shedFor(std::uint32_t steps) const {
    std::lock_guard lock(mutex_);
    return shedLocked(costOf(steps));
}

std::optional<double> VerifierPool::shedNow() const {
    std::lock_guard lock(mutex_);
    return shedLocked(costPerReplay_);
}

bool VerifierPool::submit(RunRecord record, Done done) {
    {
        // The test and the push share one lock, so two callers cannot both take the last place.
        std::lock_guard lock(mutex_);
        const double cost = costOf(record.steps);
        if (shedLocked(cost)) {
            return false;
        }
        queuedCost_ += cost;
        // The job keeps the cost it was priced at, so that the same amount is taken off later even
        // if cpuPerStep_ has moved meanwhile.
        queue_.push_back(Job{std::move(record), std::move(done), cost, std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
    ready_.notify_one();
    return true;
}

std::optional<std::future<RunVerifier::Result>> VerifierPool::submit(RunRecord record) {
    // std::function needs a callable that can be copied and a promise cannot be, so the callback
    // holds it through a shared pointer.
    auto promise = std::make_shared<std::promise<RunVerifier::Result>>();
    auto result = promise->get_future();
    // A replay that threw reaches its caller through the future.
    auto deliver = [promise](Replayed r) {
        if (r.failure) {
            promise->set_exception(r.failure);
        } else {
            promise->set_value(std::move(r.result));
        }
    };
    if (!submit(std::move(record), std::move(deliver))) {
        return std::nullopt;
    }
    return result;
}

VerifierPool::Load VerifierPool::load() const {
    std::lock_guard lock(mutex_);
    return {queue_.size(), busy_, threads_.size(), queuedCost_, expectedWaitLocked(), cpuPerStep_};
}

std::size_t VerifierPool::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t VerifierPool::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

bool VerifierPool::alive() const {
    std::lock_guard lock(mutex_);
    return running_ == threads_.size();
}

bool VerifierPool::waitUntilWaiting(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return queue_.size() >= n; });
}

void VerifierPool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // An empty queue here means the pool is stopping; while jobs remain, workers go on
            // taking them even after stopping_ is set.
            if (queue_.empty()) {
                --running_;
                return; // stopping, and nothing left to replay
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            // Adding and subtracting doubles can leave a tiny negative rest, hence the floor at
            // zero.
            queuedCost_ = std::max(0.0, queuedCost_ - job.cost);
            busyCost_ += job.cost;
            ++busy_;
        }
        changed_.notify_all();
        Replayed replayed;
        replayed.waitedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - job.queued).count();
        const double cpuStart = threadCpuSeconds();
        std::exception_ptr failure;
        try {
            replayed.result = verify_(job.record, limits_);
        } catch (...) {
            failure = std::current_exception();
        }
        replayed.cpuSeconds = threadCpuSeconds() - cpuStart;
        {
            std::lock_guard lock(mutex_);
            busyCost_ = std::max(0.0, busyCost_ - job.cost);
            // The larger of the replayed and the claimed steps, and at least 1 so that the
            // division below is defined.
            const auto steps = std::max<std::uint32_t>(1, std::max(replayed.result.steps, job.record.steps));
            // Each measurement moves the average a tenth of the way: from 1 microsecond a step, a
            // replay at 2 gives 1.1. Replays that threw count too.
            cpuPerStep_ += kAverage * (replayed.cpuSeconds / static_cast<double>(steps) - cpuPerStep_);
            costPerReplay_ += kAverage * (replayed.cpuSeconds - costPerReplay_);
        }
        replayed.failure = failure;
        // Called without the lock, so the callback may use the pool's methods. The worker counts
        // as busy until it returns, so busy() can still include a replay whose future is ready.
        // The callback must not throw: nothing on this thread catches it.
        job.done(std::move(replayed));
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        changed_.notify_all();
    }
}

} // namespace glintway::server
