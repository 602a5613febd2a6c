#pragma once

#include "engine/ResumableTask.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Component;
class Log;
class TaskScheduler;

namespace detail {

struct TaskRecord {
    ResumableTask::Handle handle;
    Component* owner = nullptr;
    TaskScheduler* scheduler = nullptr;
    TaskWait wait = TaskWait::None;
    double until = 0.0;
    std::uint64_t frame = 0;
    bool running = false;
    bool finished = false;
    bool stopRequested = false;
};

} // namespace detail

// Resumes the tasks of every component at their points in the frame.
class TaskScheduler {
public:
    explicit TaskScheduler(Log& log) : log_(log) {}
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs the task at once up to its first wait.
    std::shared_ptr<detail::TaskRecord> start(Component& owner, ResumableTask task);

    // Tasks waiting for the next frame, or whose game-time wait is over.
    void resumeDue(std::uint64_t frame, double gameTime);
    // Tasks waiting for the end of this frame.
    void resumeEndOfFrame(std::uint64_t frame);

    // Ends a task; one that is running right now ends when it next waits.
    void stop(detail::TaskRecord& record);

    [[nodiscard]] std::size_t waitingCount() const;

    // Used by the awaiters.
    void suspend(detail::TaskRecord& record, TaskWait wait, double seconds);

    void setClock(std::uint64_t frame, double gameTime) {
        frame_ = frame;
        time_ = gameTime;
    }

private:
    void resume(detail::TaskRecord& record);
    void finish(detail::TaskRecord& record);
    void sweep();
    // What a record waits for, kept in the counts below.
    void setWait(detail::TaskRecord& record, TaskWait wait);

    Log& log_;
    std::vector<std::shared_ptr<detail::TaskRecord>> records_;
    std::uint64_t frame_ = 0;
    double time_ = 0.0;
    int resuming_ = 0;
    // A record has finished since the last sweep took the finished out.
    bool finishedSinceSweep_ = false;
    // Records waiting for the next frame and for the end of a frame, and no
    // game-time wait is over before `earliest_` (a lower bound): most steps
    // no task is due, known without a pass over them.
    std::size_t nextFrameWaits_ = 0;
    std::size_t endOfFrameWaits_ = 0;
    double earliest_ = 0.0;
};

} // namespace engine
