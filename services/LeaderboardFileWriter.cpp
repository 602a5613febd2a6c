#include "services/LeaderboardFileWriter.hpp"

#include "engine/SafeFile.hpp"

#include <filesystem>
#include <utility>

namespace glintway {

LeaderboardFileWriter::LeaderboardFileWriter(Write write)
    : write_(write ? std::move(write) : Write(&LeaderboardFileWriter::writeSafely)) {}

LeaderboardFileWriter::~LeaderboardFileWriter() {
    {
        const std::lock_guard lock(mutex_);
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
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(mutex_);
        number = ++next_;
        if (!jobs_.empty() && jobs_.back().path == path) {
            jobs_.back() = {number, std::move(path), std::move(bytes), mode};
        } else {
            jobs_.push_back({number, std::move(path), std::move(bytes), mode});
        }
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
    return number;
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
        if (jobs_.empty()) {
            return; // stopped, and everything queued is written
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Status written;
        try {
            const std::string bytes = job.bytes ? job.bytes() : std::string();
            written = write_(job.path, bytes, job.mode);
        } catch (const std::exception& e) {
            written = fail("io", "cannot write " + job.path + ": " + e.what());
        }
        lock.lock();
        if (!written) {
            failures_.push_back(written.error());
        }
        done_ = job.number;
        ended_.notify_all();
    }
}

} // namespace glintway
