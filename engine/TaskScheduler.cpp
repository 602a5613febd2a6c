/*
 * Runs coroutine tasks for components, resuming each when its wait is over. start() runs a task to
 * its first wait; the awaiter then calls suspendTask(), which reaches suspend() through the record
 * pointer in the promise. resumeDue() and resumeEndOfFrame() later pick the due records and pass
 * them to resume(), which ends the task or leaves it waiting again. finish() only marks a record,
 * and sweep() erases it once no pass is walking the list. Wait counters and the earliest wake time
 * let a pass with nothing due return early.
 */
#include "engine/TaskScheduler.hpp"

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace engine {

namespace {
// Waits of an exact number of frames must not slip a frame to rounding.
constexpr double kWaitTolerance = 1e-6;
} // namespace

namespace detail {

void suspendTask(ResumableTask::Handle h, TaskWait wait, double seconds) {
    TaskRecord* record = h.promise().record;
    if (record != nullptr && record->scheduler != nullptr) {
        record->scheduler->suspend(*record, wait, seconds);
    }
}

} // namespace detail

bool TaskHandle::running() const {
    auto record = record_.lock();
    return record && !record->finished && !record->stopRequested;
}

void TaskHandle::stop() {
    // Once the record has been erased and released, the weak pointer is empty and the call does
    // nothing.
    if (auto record = record_.lock(); record && record->scheduler != nullptr) {
        record->scheduler->stop(*record);
    }
}

TaskScheduler::~TaskScheduler() {
    for (auto& r : records_) {
        if (!r->finished && r->handle) {
            // Destroying a suspended coroutine runs the destructors of its locals, so tasks still
            // waiting release what they hold.
            r->handle.destroy();
            r->handle = {};
            r->finished = true;
        }
    }
}

std::shared_ptr<detail::TaskRecord> TaskScheduler::start(Component& owner, ResumableTask task) {
    auto record = std::make_shared<detail::TaskRecord>();
    record->handle = task.release();
    record->owner = &owner;
    record->scheduler = this;
    if (!record->handle) {
        record->finished = true;
        return record;
    }
    // Must be set before the first resume, because awaiters find their record only through the
    // promise. The task may already be finished when start() returns.
    record->handle.promise().record = record.get();
    records_.push_back(record);
    resume(*record);
    return record;
}

// Changes to a wait go through here so that the counters match the records; a stale count would
// cost needless passes or skip due tasks.
void TaskScheduler::setWait(detail::TaskRecord& record, TaskWait wait) {
    if (record.wait == TaskWait::NextFrame) {
        --nextFrameWaits_;
    } else if (record.wait == TaskWait::EndOfFrame) {
        --endOfFrameWaits_;
    }
    record.wait = wait;
    if (wait == TaskWait::NextFrame) {
        ++nextFrameWaits_;
    } else if (wait == TaskWait::EndOfFrame) {
        ++endOfFrameWaits_;
    }
}

void TaskScheduler::suspend(detail::TaskRecord& record, TaskWait wait, double seconds) {
    setWait(record, wait);
    record.frame = frame_;
    record.until = time_ + std::max(0.0, seconds);
    if (wait == TaskWait::GameSeconds) {
        // Timed waits have no counter; the earliest wake time does that job.
        earliest_ = std::min(earliest_, record.until);
    }
}

void TaskScheduler::resumeDue(std::uint64_t frame, double gameTime) {
    if (nextFrameWaits_ == 0 && gameTime + kWaitTolerance < earliest_) {
        return;
    }
    ++resuming_;
    // Found again in the pass: the waits it leaves, and those made meanwhile.
    earliest_ = std::numeric_limits<double>::infinity();
    // Fixed up front, so tasks started during the pass are not visited. Indexing is used because
    // such a start may reallocate the vector.
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const detail::TaskRecord& r = *records_[i];
        if (r.finished) {
            continue;
        }
        // A wait made in this same frame is not due, which is why even a wait of 0 takes a frame.
        // A 0.5 s wait begun at 2.0 ends at 2.5 and is due at 2.4999995, which lies within the
        // tolerance.
        const bool due =
            r.frame < frame && (r.wait == TaskWait::NextFrame ||
                                (r.wait == TaskWait::GameSeconds && gameTime + kWaitTolerance >= r.until));
        if (due) {
            auto record = records_[i]; // keeps it alive while it runs
            resume(*record);
        } else if (r.wait == TaskWait::GameSeconds) {
            earliest_ = std::min(earliest_, r.until);
        }
    }
    --resuming_;
    sweep();
}

void TaskScheduler::resumeEndOfFrame(std::uint64_t frame) {
    if (endOfFrameWaits_ == 0) {
        return;
    }
    ++resuming_;
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const detail::TaskRecord& r = *records_[i];
        // Unlike resumeDue(), a wait made in this same frame counts. A task that waits for the end
        // of frame again is not revisited, as the index has moved on.
        if (!r.finished && r.wait == TaskWait::EndOfFrame && r.frame <= frame) {
            auto record = records_[i]; // keeps it alive while it runs
            resume(*record);
        }
    }
    --resuming_;
    sweep();
}

void TaskScheduler::stop(detail::TaskRecord& record) {
    if (record.finished) {
        return;
    }
    // A coroutine cannot be destroyed while it is executing, so a task that stops itself is only
    // marked; resume() finishes it once control comes back.
    if (record.running) {
        record.stopRequested = true;
        return;
    }
    finish(record);
}

// Counts each unfinished task, including one that is running at the moment.
std::size_t TaskScheduler::waitingCount() const {
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(), [](const auto& r) { return !r->finished; }));
}

void TaskScheduler::resume(detail::TaskRecord& record) {
    record.running = true;
    // Cleared before resuming, so the check below can tell whether the task registered a new wait.
    setWait(record, TaskWait::None);
    record.handle.resume();
    record.running = false;
    // The promise is still readable because the coroutine stays suspended at its end; finish()
    // destroys it, so the error is read first.
    if (auto error = record.handle.promise().error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        const std::string& name = record.owner != nullptr ? record.owner->gameObject().name() : std::string();
        log_.logError(fmt::format("Task on '{}' failed: {}", name, what));
        finish(record);
        return;
    }
    // A task that suspended without registering a wait would never be woken, so it is ended too.
    if (record.handle.done() || record.stopRequested || record.wait == TaskWait::None) {
        finish(record);
    }
}

// Clearing the wait takes a task stopped while waiting out of the counters. The record stays in
// the list, as a pass may be indexing it.
void TaskScheduler::finish(detail::TaskRecord& record) {
    setWait(record, TaskWait::None);
    if (record.handle) {
        record.handle.destroy();
        record.handle = {};
    }
    record.finished = true;
    finishedSinceSweep_ = true;
}

void TaskScheduler::sweep() {
    // Twice a step; most steps no task has ended.
    if (resuming_ == 0 && finishedSinceSweep_) {
        finishedSinceSweep_ = false;
        std::erase_if(records_, [](const auto& r) { return r->finished; });
    }
}

} // namespace engine
