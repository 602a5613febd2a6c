#include "services/JournalAnalyticsSdk.hpp"

#include "engine/SafeFile.hpp"
#include "engine/World.hpp"
#include "services/OvGlobals.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <uuid/uuid.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string_view>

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

// The install id is one line of 36 characters; anything much longer is not one.
constexpr std::size_t kMaxInstallIdBytes = 64;

// Appends one line to the journal (making its folder when missing), moving a
// full journal aside first; the reason on failure, empty on success. Only a
// regular file is appended to: a link or a pipe planted in its place is not
// followed, nor waited on.
std::string appendLine(const std::string& folder, const std::string& line) {
    const std::string file = folder + JournalAnalyticsSdk::kJournalFile;
    if (const glintway::Status made = engine::SafeFile::makeFolder(folder); !made) {
        return made.error().message;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) >= JournalAnalyticsSdk::kJournalLimit) {
        // One older journal is kept; the one before it goes.
        if (::rename(file.c_str(), (folder + JournalAnalyticsSdk::kOldJournalFile).c_str()) != 0) {
            return fmt::format("cannot set the full analytics journal {} aside: {}", file,
                               std::strerror(errno));
        }
    }
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        return engine::SafeFile::errorOf("cannot write the analytics journal", file, errno).message;
    }
    std::string error;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fmt::format("cannot write the analytics journal {}: it is not a regular file", file);
    } else if (!writeAll(fd, line + "\n")) {
        // One write per line: lines of two writers never interleave.
        error = engine::SafeFile::errorOf("cannot write the analytics journal", file, errno).message;
    }
    if (::close(fd) != 0 && error.empty()) {
        error = engine::SafeFile::errorOf("cannot write the analytics journal", file, errno).message;
    }
    return error;
}

// Runs `work` in order with the saves, off the frame (the world's writer),
// and logs what it reports back once, on the main thread.
void inOrder(std::function<std::string()> work) {
    engine::World* world = engine::World::currentOrNull();
    if (world == nullptr) {
        (void)work();
        return;
    }
    world->preferences().writeInOrder([work = std::move(work)]() -> engine::PreferencesStore::Done {
        std::string error = work();
        if (error.empty()) {
            return {};
        }
        return [error = std::move(error)] {
            if (auto* w = engine::World::currentOrNull()) {
                w->log().errorOnce("analytics journal", "analytics: " + error);
            }
        };
    });
}

// The local data folder's path ("<data>/fernvault.data/"); made by the writer.
std::string localDataFolder() {
    const auto& app = engine::World::current().application();
    return OvGlobals::LocalDataPathFor(app.platform(), app.persistentDataPath());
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
        const std::string folder = localDataFolder();
        const std::string file = folder + kInstallIdFile;
        // Only a regular file of an id's size is read: a pipe or a link
        // planted in its place neither hangs the start nor is followed.
        std::string stored;
        if (auto read = engine::SafeFile::read(file, kMaxInstallIdBytes); read.ok()) {
            stored = read->substr(0, read->find('\n'));
        }
        if (looksLikeInstallId(stored)) {
            deviceId_ = stored;
            return deviceId_;
        }
        deviceId_ = newInstallId();
        if (!mayWrite()) {
            return deviceId_; // for this run only
        }
        // Whole or not at all, synced with its folder: a new file renamed over the old.
        inOrder([folder, file, text = deviceId_ + "\n"]() -> std::string {
            glintway::Status written = engine::SafeFile::makeFolder(folder);
            if (written) {
                written = engine::SafeFile::write(file, text, 0600);
            }
            return written
                       ? std::string()
                       : fmt::format("cannot keep the install id in {}: {}", file, written.error().message);
        });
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
        inOrder([folder = localDataFolder(), line] { return appendLine(folder, line); });
    } catch (const std::exception& e) {
        fault(e.what());
    }
}

bool JournalAnalyticsSdk::mayWrite() {
    engine::World* world = engine::World::currentOrNull();
    if (world == nullptr) {
        return true;
    }
    // Nor a copy that cannot be sure it is alone.
    const auto problem = world->preferences().problem();
    return problem != engine::PreferencesStore::Problem::AnotherCopy &&
           problem != engine::PreferencesStore::Problem::NotAlone;
}

void JournalAnalyticsSdk::fault(const std::string& what) {
    // Once: a journal that cannot be written fails on every event.
    if (auto* world = engine::World::currentOrNull()) {
        world->log().errorOnce("analytics journal", "analytics: " + what);
    }
}

} // namespace glintway
