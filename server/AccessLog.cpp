/*
 * Writes answered requests as JSON lines without making the caller wait for the output. Callers
 * append to a bounded queue under the mutex; one thread swaps the whole queue out, then formats
 * and writes it with the mutex released. Destruction sets a flag and joins that thread, which
 * empties the queue first.
 */
#include "server/AccessLog.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace glintway::server {

AccessLog::AccessLog(const std::string& where) {
    if (where.empty()) {
        return;
    }
    if (where == "-") {
        out_ = stdout;
    } else {
        out_ = std::fopen(where.c_str(), "ae");
        if (out_ == nullptr) {
            throw std::runtime_error(fmt::format("cannot open the access log {}", where));
        }
        owned_ = true;
    }
    // Started last, because drain uses out_; without a destination there is no thread.
    writer_ = std::thread([this] { drain(); });
}

AccessLog::~AccessLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    if (writer_.joinable()) {
        // The join must come before the close, as the thread may still be writing.
        writer_.join();
    }
    if (owned_) {
        std::fclose(out_);
    }
}

void AccessLog::write(Line line) {
    if (out_ == nullptr) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Dropping the new line keeps the caller from waiting.
        if (queue_.size() >= kQueue) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(line));
    }
    ready_.notify_one();
}

std::uint64_t AccessLog::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::string AccessLog::format(const Line& line) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(line.time);
    nlohmann::json j{{"time", fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", ms)},
                     {"address", line.address},
                     {"method", line.method},
                     {"route", line.route},
                     {"status", line.status},
                     {"bytes", line.bytes},
                     {"ms", std::round(line.milliseconds * 10.0) / 10.0}};
    if (!line.player.empty()) {
        j["player"] = line.player;
    }
    // Invalid UTF-8 is replaced; the default handler would throw, here on the writer thread, and
    // end the process.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AccessLog::drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Woken with nothing queued means stopping; lines queued before the stop are written
        // first.
        if (queue_.empty()) {
            return;
        }
        std::deque<Line> lines;
        lines.swap(queue_);
        lock.unlock();
        std::string text;
        for (const auto& l : lines) {
            text += format(l);
            text += '\n';
        }
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
        lock.lock();
    }
}

} // namespace glintway::server
