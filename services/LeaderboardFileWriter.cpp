/*
 * Runs queued writes on one worker thread, so they end in the order of their numbers. mutex_
 * guards the queue, counters and failures, but is released around writeJob(), so a slow disk does
 * not block put(). The worker takes a job, writes it, then records the result and moves done_ on.
 */
#include "services/LeaderboardFileWriter.hpp"

#include "engine/SafeFile.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace glintway {

LeaderboardFileWriter::LeaderboardFileWriter(Write write)
    : write_(write ? std::move(write) : Write(&LeaderboardFileWriter::writeSafely)) {}

LeaderboardFileWriter::~LeaderboardFileWriter() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

Status LeaderboardFileWriter::writeSafely(const std::string& path, std::string_view bytes, unsigned mode) {
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        if (Status made = engine::SafeFile::makeFolder(file.parent_path().string()); !made) {
            return made;
        }
    }
    return engine::SafeFile::write(path, bytes, mode);
}

std::uint64_t LeaderboardFileWriter::put(std::string path, std::function<std::string()> bytes,
                                         unsigned mode) {
    std::unique_lock lock(mutex_);
    const std::uint64_t number = ++next_;
    Job job{number, std::move(path), std::move(bytes), mode};
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // The browser build has no threads; its file system is memory, synced
    // to the browser's storage apart from this.
    inline_ = true;
#endif
    if (!inline_ && !worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true; // no thread to be had: written here, as before
        }
    }
    if (inline_) {
        lock.unlock();
        // Written without the lock, since making the bytes and writing them runs the caller's
        // code.
        const Status written = writeJob(job);
        lock.lock();
        if (!written) {
            failures_.push_back(written.error());
        }
        // Another thread's later put() may have ended meanwhile, so done_ must not go back.
        done_ = std::max(done_, number);
        return number;
    }
    // If 4 and 5 are the same file, only 5 is written and done_ goes from 3 to 5, covering both. A
    // job being written has left the queue and cannot be replaced.
    if (!jobs_.empty() && jobs_.back().path == job.path) {
        jobs_.back() = std::move(job);
    } else {
        jobs_.push_back(std::move(job));
    }
    lock.unlock();
    wake_.notify_one();
    return number;
}

Status LeaderboardFileWriter::writeJob(const Job& job) const {
    try {
        const std::string bytes = job.bytes ? job.bytes() : std::string();
        return write_(job.path, bytes, job.mode);
    } catch (const std::exception& e) {
        return fail("io", "cannot write " + job.path + ": " + e.what());
    }
}

std::uint64_t LeaderboardFileWriter::done() const {
    const std::lock_guard lock(mutex_);
    return done_;
}

std::vector<Error> LeaderboardFileWriter::takeFailures() {
    const std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

void LeaderboardFileWriter::wait() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_ == next_; });
}

void LeaderboardFileWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // Stopping alone does not end the loop; the queue must be empty too.
        if (jobs_.empty()) {
            return; // stopped, and everything queued is written
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        const Status written = writeJob(job);
        lock.lock();
        if (!written) {
            failures_.push_back(written.error());
        }
        // Moved on after a failure as well, or wait() would never return.
        done_ = job.number;
        ended_.notify_all();
    }
}

} // namespace glintway
