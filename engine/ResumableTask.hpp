#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

namespace detail {
struct TaskRecord;
}

// A step routine the world resumes between frames (a C++20 coroutine).
// Write it as a function returning ResumableTask that co_awaits
// engine::nextFrame(), engine::waitSeconds(s) or engine::endOfFrame(), and hand
// it to Component::startTask, which runs it at once up to its first wait.
class [[nodiscard]] ResumableTask {
public:
    struct promise_type {
        detail::TaskRecord* record = nullptr;
        std::exception_ptr error;

        ResumableTask get_return_object() {
            return ResumableTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    ResumableTask(ResumableTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    ResumableTask& operator=(ResumableTask&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ResumableTask(const ResumableTask&) = delete;
    ResumableTask& operator=(const ResumableTask&) = delete;
    ~ResumableTask() { reset(); }

    // Hands the coroutine over to the scheduler.
    [[nodiscard]] Handle release() { return std::exchange(handle_, {}); }
    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }

private:
    explicit ResumableTask(Handle h) : handle_(h) {}
    void reset() {
        if (handle_) {
            handle_.destroy();
            handle_ = {};
        }
    }
    Handle handle_;
};

enum class TaskWait { None, NextFrame, GameSeconds, EndOfFrame };

namespace detail {
void suspendTask(ResumableTask::Handle h, TaskWait wait, double seconds);
}

// co_await engine::nextFrame(): resume on the next frame's task step.
struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(ResumableTask::Handle h) const { detail::suspendTask(h, TaskWait::NextFrame, 0.0); }
    void await_resume() const noexcept {}
};

// co_await engine::waitSeconds(s): resume on the first later frame at which
// `s` seconds of game time have passed (a wait of 0 still resumes a frame later).
struct WaitSecondsAwaiter {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(ResumableTask::Handle h) const {
        detail::suspendTask(h, TaskWait::GameSeconds, seconds);
    }
    void await_resume() const noexcept {}
};

// co_await engine::endOfFrame(): resume after this frame has been rendered.
struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(ResumableTask::Handle h) const { detail::suspendTask(h, TaskWait::EndOfFrame, 0.0); }
    void await_resume() const noexcept {}
};

[[nodiscard]] inline NextFrameAwaiter nextFrame() {
    return {};
}
[[nodiscard]] inline WaitSecondsAwaiter waitSeconds(double seconds) {
    return {seconds};
}
[[nodiscard]] inline EndOfFrameAwaiter endOfFrame() {
    return {};
}

// Names one started task, so its owner can stop just that one.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<detail::TaskRecord> record) : record_(std::move(record)) {}

    // True while the task has not finished and has not been stopped.
    [[nodiscard]] bool running() const;
    void stop();

private:
    std::weak_ptr<detail::TaskRecord> record_;
};

} // namespace engine
