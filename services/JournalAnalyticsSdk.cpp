/*
 * Appends analytics events as JSON lines to a journal in the local data folder and hands out a
 * random install id kept in a file beside it. start, setAccount and end build one JSON object each
 * and pass it to append, which sets a full journal aside, then opens, writes and closes the file,
 * so no descriptor is held between events. deviceId reads the stored id on first use and then
 * answers from memory. append and deviceId ask mayWrite before they write, and their file errors
 * and standard exceptions end in fault as a log entry.
 */
#include "services/JournalAnalyticsSdk.hpp"

#include "engine/World.hpp"
#include "services/OvGlobals.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <uuid/uuid.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace glintway {

namespace {

std::string newInstallId() {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters of text and the terminating zero that uuid_unparse_lower writes.
    std::array<char, 37> text{};
    uuid_unparse_lower(id, text.data());
    return std::string(text.data());
}

bool looksLikeInstallId(const std::string& s) {
    // The text comes from a file that may be empty, cut short or edited, so the length is settled
    // before uuid_parse looks at the dashes and digits.
    if (s.size() != 36) {
        return false;
    }
    uuid_t parsed;
    return uuid_parse(s.c_str(), parsed) == 0;
}

// Writes all of `text` to `fd`; false with errno set on failure.
bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        // A signal that came before anything was written is no failure; the same bytes are tried
        // again.
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A return of zero sets no errno, so one is supplied for callers that turn errno into
            // a message.
            if (wrote == 0) {
                errno = EIO;
            }
            return false;
        }
        // write may take only a part: of 100 bytes with 60 taken, the last 40 go in the next
        // round.
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The file holds `text` entirely or keeps what it held: a new file is
// written and synced beside it, then renamed over it. The reason on failure.
std::string replaceFile(const std::string& file, const std::string& text) {
    // The process id keeps two processes out of each other's temporary file. It lies beside the
    // target because rename works only within one file system.
    const std::string temporary = fmt::format("{}.new-{}", file, static_cast<long>(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return std::strerror(errno);
    }
    std::string error;
    // Synced before the rename, so the final name does not come to stand for data that has not
    // reached the disk.
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        error = std::strerror(errno);
    }
    // Closed even after a failed write, so the descriptor is not leaked; the first error is the
    // one reported.
    if (::close(fd) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    if (error.empty() && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = std::strerror(errno);
    }
    if (!error.empty()) {
        ::unlink(temporary.c_str());
    }
    return error;
}

std::string localTime() {
    return engine::World::current().application().now().format("yyyy-MM-ddTHH:mm:ss.fff");
}

} // namespace

void JournalAnalyticsSdk::start(const std::string& productId, const std::string& channel) {
    // end measures the session from this reading; the field is negative until start has run.
    startedAt_ = engine::World::current().realtimeSinceStartup();
    append(nlohmann::json{
        {"event", "start"}, {"time", localTime()}, {"productId", productId}, {"channel", channel}}
               .dump());
}

std::string JournalAnalyticsSdk::deviceId() {
    if (!deviceId_.empty()) {
        return deviceId_;
    }
    try {
        const std::string file = OvGlobals::GetLocalDataPath() + kInstallIdFile;
        std::string stored;
        if (std::ifstream in(file); in) {
            std::getline(in, stored);
        }
        // A missing, empty or damaged file fails this check, and a new id is made in its place.
        if (looksLikeInstallId(stored)) {
            deviceId_ = stored;
            return deviceId_;
        }
        // Set before the file is touched, so a failed write still leaves one steady id for this
        // run.
        deviceId_ = newInstallId();
        if (!mayWrite()) {
            return deviceId_; // for this run only
        }
        if (const std::string error = replaceFile(file, deviceId_ + "\n"); !error.empty()) {
            fault(fmt::format("cannot keep the install id in {}: {}", file, error));
        }
    } catch (const std::exception& e) {
        fault(e.what());
        if (deviceId_.empty()) {
            deviceId_ = newInstallId(); // for this run only
        }
    }
    return deviceId_;
}

void JournalAnalyticsSdk::setAccount(const std::string& accountId) {
    append(nlohmann::json{{"event", "account"}, {"time", localTime()}, {"account", accountId}}.dump());
}

void JournalAnalyticsSdk::end() {
    nlohmann::json line{{"event", "end"}, {"time", localTime()}};
    // Without a start there is no length to give, and the field is left out.
    if (startedAt_ >= 0.0) {
        line["seconds"] = engine::World::current().realtimeSinceStartup() - startedAt_;
    }
    append(line.dump());
}

void JournalAnalyticsSdk::append(const std::string& line) {
    if (!journal_ || !mayWrite()) {
        return;
    }
    try {
        const std::string folder = OvGlobals::GetLocalDataPath();
        const std::string file = folder + kJournalFile;
        std::error_code ec;
        // For a journal that does not exist yet, file_size sets ec and nothing is moved. The size
        // is checked before the write, so the last line may carry the file past the limit.
        if (const auto size = std::filesystem::file_size(file, ec); !ec && size >= kJournalLimit) {
            // One older journal is kept; the one before it goes.
            std::filesystem::rename(file, folder + kOldJournalFile, ec);
            // Gives up the line rather than append it, so a journal that cannot be moved stops
            // growing.
            if (ec) {
                fault(fmt::format("cannot set the full analytics journal {} aside: {}", file, ec.message()));
                return;
            }
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            fault(fmt::format("cannot write the analytics journal {}: {}", file, std::strerror(errno)));
            return;
        }
        // One write per line: lines of two writers never interleave.
        std::string error;
        if (!writeAll(fd, line + "\n")) {
            error = std::strerror(errno);
        }
        if (::close(fd) != 0 && error.empty()) {
            error = std::strerror(errno);
        }
        if (!error.empty()) {
            fault(fmt::format("cannot write the analytics journal {}: {}", file, error));
        }
    } catch (const std::exception& e) {
        fault(e.what());
    }
}

bool JournalAnalyticsSdk::mayWrite() {
    engine::World* world = engine::World::currentOrNull();
    // Without a world there are no preferences to tell of another copy, and writing is allowed.
    return world == nullptr ||
           world->preferences().problem() != engine::PreferencesStore::Problem::AnotherCopy;
}

void JournalAnalyticsSdk::fault(const std::string& what) {
    // Once: a journal that cannot be written fails on every event.
    if (auto* world = engine::World::currentOrNull()) {
        world->log().errorOnce("analytics journal", "analytics: " + what);
    }
}

} // namespace glintway
