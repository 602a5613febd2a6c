#include "engine/TaskScheduler.hpp"

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Log.hpp"

#include <fmt/format.h>

#include <algorithm>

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
    if (auto record = record_.lock(); record && record->scheduler != nullptr) {
        record->scheduler->stop(*record);
    }
}

TaskScheduler::~TaskScheduler() {
    for (auto& r : records_) {
        if (!r->finished && r->handle) {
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
    record->handle.promise().record = record.get();
    records_.push_back(record);
    resume(*record);
    return record;
}

void TaskScheduler::suspend(detail::TaskRecord& record, TaskWait wait, double seconds) {
    record.wait = wait;
    record.frame = frame_;
    record.until = time_ + std::max(0.0, seconds);
}

void TaskScheduler::resumeDue(std::uint64_t frame, double gameTime) {
    ++resuming_;
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const detail::TaskRecord& r = *records_[i];
        if (r.finished || r.frame >= frame) {
            continue;
        }
        if (r.wait == TaskWait::NextFrame ||
            (r.wait == TaskWait::GameSeconds && gameTime + kWaitTolerance >= r.until)) {
            auto record = records_[i]; // keeps it alive while it runs
            resume(*record);
        }
    }
    --resuming_;
    sweep();
}

void TaskScheduler::resumeEndOfFrame(std::uint64_t frame) {
    ++resuming_;
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const detail::TaskRecord& r = *records_[i];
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
    if (record.running) {
        record.stopRequested = true;
        return;
    }
    finish(record);
}

std::size_t TaskScheduler::waitingCount() const {
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(), [](const auto& r) { return !r->finished; }));
}

void TaskScheduler::resume(detail::TaskRecord& record) {
    record.running = true;
    record.wait = TaskWait::None;
    record.handle.resume();
    record.running = false;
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
    if (record.handle.done() || record.stopRequested || record.wait == TaskWait::None) {
        finish(record);
    }
}

void TaskScheduler::finish(detail::TaskRecord& record) {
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
