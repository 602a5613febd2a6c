#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class DataFolderLock;
class Log;

// The persistent key-value store: ints, floats and strings by text key.
// Writes are visible at once and reach the SQLite file (WAL) in one
// transaction when commit() runs — at the end of every frame that changed
// something, and at shutdown. A commit that succeeded is on the disk itself
// (synced), so it survives a power cut, not only a crash. A damaged file is
// set aside and a new one made, so the game always starts. ":memory:" keeps
// everything in memory.
//
// With the background writer started (the game's own stores), a commit only
// hands the frame's changes to a thread of the store's own, which writes
// them in order, one transaction each (frames that pile up behind a slow
// disk go together, never split), and reports back at a later commit: the
// frame never waits for the disk. The same thread writes the game's other
// files (writeInOrder), in order with the saves. flush() waits for all of it.
//
// One process writes a data folder: the store takes the folder's lock
// (DataFolderLock). A copy of the game that finds the folder held by another
// one, or cannot take the lock at all, reads the saves but keeps its own
// changes in memory, since writing back a stale view would undo the other
// copy's progress.
class PreferencesStore {
public:
    // Why changes are not reaching the disk, for the player's notice.
    enum class Problem : std::int32_t {
        None,
        AnotherCopy,  // another process holds the data folder
        ReadOnly,     // the file or its folder cannot be written; its values were read
        Unavailable,  // the store could not be opened at all
        WriteFailing, // commits fail (a lock held outside the game, an I/O error); retried
        NotAlone,     // the data folder's lock cannot be taken: maybe another copy writes it
        DiskFull,     // the disk is full: the store cannot be written (or commits fail); retried
    };

    // What the disk thread runs, and what it hands back to run on the main
    // thread (at a later commit, or in flush()).
    using Done = std::function<void()>;
    using Job = std::function<Done()>;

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

    // The value as the last commit known to have succeeded left it in the
    // database (for a store on the disk: what a crash or a power cut keeps).
    [[nodiscard]] std::int32_t savedInt(std::string_view key, std::int32_t fallback = 0) const;

    // Keeps the changes to `key` out of the commits until release(): in
    // memory they count at once. For a value that must not reach the disk
    // before something else does (a new best score before its run's record).
    void holdBack(std::string_view key);
    // The held key's changes go with the next commit.
    void release(std::string_view key);
    [[nodiscard]] bool held(std::string_view key) const;

    // Hands the pending changes to the writer, in one transaction; never
    // waits for a lock or (with the background writer) for the disk. On
    // failure (disk full, a lock held outside the game) logs once, keeps the
    // changes and retries them, backing off (50 ms, doubling up to 2 s): a
    // call before the next attempt is due hands nothing over. False while
    // saving is known to fail. Also runs what the writer has reported since.
    bool commit();
    // The last commit (shutdown): everything handed over is written first,
    // held keys are released, a held lock is waited out for a while and the
    // back-off ignored. False when changes could not be written.
    bool flush();
    // Something is not (known to be) on the disk yet: changes not handed
    // over, or handed over and not reported written.
    [[nodiscard]] bool dirty() const;
    // Commits that reached the database since the store was opened. The
    // browser build copies the file out to its lasting storage when it moves.
    [[nodiscard]] std::uint64_t commitCount() const { return commitCount_; }

    // Runs `job` in order with the commits: on the writer's thread once it
    // runs, and what it returns on this thread at a later commit; without the
    // background writer both at once.
    void writeInOrder(Job job);
    // From now on the commits' disk work (and writeInOrder) runs on a thread
    // of the store's own. For stores on the disk; ":memory:" keeps writing at once.
    void startBackgroundWriter();
    [[nodiscard]] bool writesInBackground() const;

    [[nodiscard]] const std::string& path() const { return path_; }
    // True when the store could not be opened on disk and lives in memory only.
    [[nodiscard]] bool inMemoryOnly() const { return inMemoryOnly_; }
    [[nodiscard]] Problem problem() const;
    // True when this process holds the data folder's lock: it alone may write there.
    [[nodiscard]] bool holdsDataFolder() const;

    // True once any store of this process that was meant to be on disk has
    // dropped a change: made while it could only keep changes in memory, or
    // still pending when it closed. The exit code says so.
    [[nodiscard]] static bool changesLostInProcess();

    // Seconds of a monotonic clock, for the commit back-off (tests step it).
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // What the writer works with (in the open for its helpers).
    using Stored = std::variant<std::int32_t, float, std::string>;
    // One frame's changes on their way to the disk (nullopt: deleted).
    struct Batch {
        std::uint64_t generation = 0;
        bool clear = false;
        std::vector<std::pair<std::string, std::optional<Stored>>> changes;
        int busyTimeoutMs = 0;
    };
    class Writer;

private:
    PreferencesStore(std::string path, Log& log);
    bool openDatabase(const std::string& file);
    bool openInMemory();
    // The values of a file another process writes, read without writing.
    void readWithoutWriting(const std::string& file);
    // Reads every row of `db` into the map; the SQLite result code.
    int load(sqlite3* db);
    void set(std::string_view key, Stored value);
    void markPending(std::string_view key);
    // What the writer reported since the last call.
    void poll();
    // Hands what is pending (held keys aside) to the writer.
    void submit(int busyTimeoutMs);
    [[nodiscard]] bool hasUnheldChanges() const;
    void adoptDatabase(sqlite3* db);
    // A -wal without the database it belongs to, set aside before a new one is made.
    void setAsideLoneLog(const std::string& file);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Stored, Hash, std::equal_to<>>;
    using Keys = std::unordered_set<std::string, Hash, std::equal_to<>>;

    std::string path_;
    Log& log_;
    std::unique_ptr<Writer> writer_;
    bool inMemoryOnly_ = false;
    Problem openProblem_ = Problem::None;
    bool commitFailing_ = false;
    bool diskFull_ = false;
    bool flushFailed_ = false;
    double nextAttempt_ = 0.0;
    double backoff_ = 0.0;
    std::function<double()> clock_;
    std::shared_ptr<DataFolderLock> folderLock_;
    Map values_;
    // What the database holds, as far as the writer has reported.
    Map saved_;
    Keys pending_;
    Keys held_;
    bool clearPending_ = false;
    std::uint64_t generation_ = 0;
    // Handed to the writer, not yet reported written (kept for saved_).
    std::deque<Batch> inFlight_;
    // The last generation the writer reported on (written or failed).
    std::uint64_t reported_ = 0;
    std::uint64_t commitCount_ = 0;
};

} // namespace engine
