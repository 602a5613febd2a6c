#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

struct sqlite3;

namespace engine {

class DataFolderLock;
class Log;

// The persistent key-value store: ints, floats and strings by text key.
// Writes are visible at once and reach the SQLite file (WAL) in one
// transaction when commit() runs — at the end of every frame that changed
// something, and at shutdown. A commit that returned true is on the disk
// itself (synced), so it survives a power cut, not only a crash. A damaged
// file is set aside and a new one made, so the game always starts.
// ":memory:" keeps everything in memory.
//
// One process writes a data folder: the store takes the folder's lock
// (DataFolderLock). A second copy of the game on the same folder reads the
// saves but keeps its own changes in memory, since writing back its stale
// view would undo the first copy's progress.
class PreferencesStore {
public:
    // Why changes are not reaching the disk, for the player's notice.
    enum class Problem : std::int32_t {
        None,
        AnotherCopy,  // another process holds the data folder
        ReadOnly,     // the file or its folder cannot be written; its values were read
        Unavailable,  // the store could not be opened at all
        WriteFailing, // commits fail (a full disk, a lock held outside the game); retried
    };

    // Opens (or creates) the store at `path`, always as a plain file path
    // (never an SQLite URI); folders are created as needed. Never throws for
    // a damaged or unreadable file: logs, sets it aside, and starts fresh (in
    // memory if even that fails).
    [[nodiscard]] static std::unique_ptr<PreferencesStore> open(const std::string& path, Log& log);
    ~PreferencesStore(); // NOLINT(bugprone-exception-escape): see its definition
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    void setInt(std::string_view key, std::int32_t value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);

    // A missing key, or one holding another type, gives `fallback`.
    [[nodiscard]] std::int32_t getInt(std::string_view key, std::int32_t fallback = 0) const;
    [[nodiscard]] float getFloat(std::string_view key, float fallback = 0.0f) const;
    [[nodiscard]] std::string getString(std::string_view key, std::string_view fallback = "") const;

    [[nodiscard]] bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Writes the pending changes in one transaction; never waits for a lock,
    // so a frame never stalls. On failure (disk full, a lock held outside the
    // game) logs once, keeps the changes pending and returns false; the next
    // attempts back off (50 ms, doubling up to 2 s), and a call before the
    // next attempt is due returns false at once.
    bool commit();
    // The last commit (shutdown): waits out a held lock for a while and
    // ignores the back-off. False when the changes could not be written.
    bool flush();
    [[nodiscard]] bool dirty() const { return !pending_.empty() || clearPending_; }
    // Commits that reached the database since the store was opened. The
    // browser build copies the file out to its lasting storage when it moves.
    [[nodiscard]] std::uint64_t commitCount() const { return commitCount_; }

    [[nodiscard]] const std::string& path() const { return path_; }
    // True when the store could not be opened on disk and lives in memory only.
    [[nodiscard]] bool inMemoryOnly() const { return inMemoryOnly_; }
    [[nodiscard]] Problem problem() const;

    // True once any store of this process that was meant to be on disk has
    // dropped a change: made while it could only keep changes in memory, or
    // still pending when it closed. The exit code says so.
    [[nodiscard]] static bool changesLostInProcess();

    // Seconds of a monotonic clock, for the commit back-off (tests step it).
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

private:
    using Stored = std::variant<std::int32_t, float, std::string>;

    PreferencesStore(std::string path, Log& log);
    bool openDatabase(const std::string& file);
    bool openInMemory();
    // The values of a file another process writes, read without writing.
    void readWithoutWriting(const std::string& file);
    bool attempt(int busyTimeoutMs);
    // Reads every row into the map; the SQLite result code.
    int load();
    void set(std::string_view key, Stored value);
    void markPending(std::string_view key);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::string path_;
    Log& log_;
    sqlite3* db_ = nullptr;
    bool inMemoryOnly_ = false;
    Problem openProblem_ = Problem::None;
    bool commitFailing_ = false;
    bool flushFailed_ = false;
    double nextAttempt_ = 0.0;
    double backoff_ = 0.0;
    std::function<double()> clock_;
    std::shared_ptr<DataFolderLock> folderLock_;
    std::unordered_map<std::string, Stored, Hash, std::equal_to<>> values_;
    std::unordered_set<std::string, Hash, std::equal_to<>> pending_;
    bool clearPending_ = false;
    std::uint64_t commitCount_ = 0;
};

} // namespace engine
