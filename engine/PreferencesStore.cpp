#include "engine/PreferencesStore.hpp"

#include "engine/DataFolderLock.hpp"
#include "engine/DateTime.hpp"
#include "engine/Log.hpp"
#include "engine/SafeFile.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace engine {

namespace {

namespace fs = std::filesystem;

// Opening may wait a little for a lock (start-up, once); a frame's commit
// never waits; the last commit at shutdown waits longer, as nothing else is
// left to do then.
constexpr int kOpenBusyTimeoutMs = 1000;
constexpr int kFlushBusyTimeoutMs = 2000;
constexpr double kFirstBackoffSeconds = 0.05;
constexpr double kLongestBackoffSeconds = 2.0;

std::atomic<bool> gChangesLost{false};

// Inserts or replaces a row by its key.
constexpr const char* kUpsertSql =
    "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kEraseSql = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kSelectSql = "SELECT key, kind, value FROM preferences";
// The table as the game makes it, and word for word as SQLite keeps it.
constexpr const char* kCreateSql =
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";
constexpr const char* kTableSql =
    "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

using Stored = PreferencesStore::Stored;
using Batch = PreferencesStore::Batch;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stored kinds; the numbers are in the file, never renumber them.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

bool isDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A prepared statement that finalizes itself. The reason a prepare failed is
// kept at once: the next call on the connection replaces SQLite's message
// (with "not an error" when it succeeds).
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc_ != SQLITE_OK || stmt_ == nullptr) {
            error_ = fmt::format("{} ({})", sqlite3_errmsg(db), prepareCode());
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    [[nodiscard]] int prepareCode() const { return rc_ == SQLITE_OK ? SQLITE_ERROR : rc_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
    std::string error_;
};

int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A failure for want of space: SQLite says "database or disk is full" only
// for some of them; a write that the file system refuses (the WAL's shared
// memory cannot grow: "disk I/O error (4874)") carries the errno.
bool isDiskFull(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL) {
        return true;
    }
    if (db == nullptr || (primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN)) {
        return false;
    }
    const int err = sqlite3_system_errno(db);
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// Why a call failed, in words: a full disk is said as such.
std::string errorText(sqlite3* db, int rc) {
    const std::string said = db != nullptr ? fmt::format("{} ({})", sqlite3_errmsg(db), rc)
                                           : fmt::format("{} ({})", sqlite3_errstr(rc), rc);
    return isDiskFull(db, rc) ? "the disk is full (" + said + ")" : said;
}

// The first free "<file>.damaged-<timestamp>[-n]" beside the file (with
// `suffix` after it free too).
std::string asideName(const std::string& file, const std::string& suffix = "") {
    const std::string base = file + ".damaged-" + DateTime::now().format("yyyyMMdd-HHmmss");
    std::string candidate = base;
    std::error_code ec;
    for (int n = 2; (fs::exists(candidate, ec) || fs::exists(candidate + suffix, ec)) && n < 1000; ++n) {
        candidate = fmt::format("{}-{}", base, n);
    }
    return candidate;
}

// The file is the player's, but anything may have been put in its place: its
// schema gets no say in what a write does (no triggers, no views, no
// functions with side effects) and damaged pages are caught early.
void harden(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    exec(db, "PRAGMA cell_size_check=ON");
}

// Closes without folding a WAL into the file: a file about to be set aside
// as damaged is kept as it was.
void closeUntouched(sqlite3* db) {
    if (db != nullptr) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    sqlite3_close_v2(db);
}

// Why opening a file failed: damage means the file itself is bad and is set
// aside; anything else (no permission, no space, a lock) leaves it alone.
enum class OpenResult { Ok, ReadOnly, Damaged, Failed };

// Opens `file`, checks it, switches it to WAL and makes sure the table exists.
// A read-only file is left open unchanged so its values can still be read.
OpenResult openAndPrepare(const std::string& file, sqlite3** out, std::string& error, bool& diskFull) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code) {
        error = errorText(db, code);
        diskFull = isDiskFull(db, code);
        closeUntouched(db);
        return isDamageCode(code) ? OpenResult::Damaged : OpenResult::Failed;
    };
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kOpenBusyTimeoutMs);
    harden(db);

    {
        // The full check, not quick_check: a row missing from the key's
        // index passes that, and a save deleted through the index would come
        // back at the next start. The store is a few pages; it costs nothing.
        Statement check(db, "PRAGMA integrity_check(1)");
        if (!check.ok()) {
            return fail(check.prepareCode());
        }
        rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (verdict == nullptr || std::string_view(verdict) != "ok") {
            error = fmt::format("integrity_check: {}", verdict != nullptr ? verdict : "no answer");
            closeUntouched(db);
            return OpenResult::Damaged;
        }
    }

    if (sqlite3_db_readonly(db, "main") == 1) {
        error = "the file is read-only";
        *out = db;
        return OpenResult::ReadOnly;
    }
    // The table's shape is judged before anything in the file changes, so a
    // file set aside is kept as it was. A table of that name made by
    // something else could be unreadable, or read but never written (no
    // unique key): that is damage too, and named as such.
    {
        // Names are matched as SQLite matches them, without regard to case.
        Statement table(db, "SELECT type, sql FROM sqlite_master WHERE name = 'preferences' COLLATE NOCASE");
        if (!table.ok()) {
            error = table.error();
            closeUntouched(db);
            return OpenResult::Damaged;
        }
        while (sqlite3_step(table.get()) == SQLITE_ROW) {
            // Only the game's own table: another key collation, more
            // columns, no unique key, or a view or index of that name would
            // each lose or mix up saves.
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(table.get(), 0));
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(table.get(), 1));
            if (type == nullptr || std::string_view(type) != "table" || sql == nullptr ||
                std::string_view(sql) != kTableSql) {
                Statement upsert(db, kUpsertSql);
                error = upsert.ok()
                            ? fmt::format("the preferences table is not the game's: {}",
                                          sql != nullptr ? sql : "no schema")
                            : fmt::format("the preferences table cannot be written: {}", upsert.error());
                closeUntouched(db);
                return OpenResult::Damaged;
            }
        }
    }
    // FULL: every commit syncs the WAL before it returns, so a save the game
    // has made survives a power cut (NORMAL syncs only at checkpoints).
    if ((rc = exec(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK ||
        (rc = exec(db, "PRAGMA synchronous=FULL")) != SQLITE_OK || (rc = exec(db, kCreateSql)) != SQLITE_OK) {
        return fail(rc);
    }
    *out = db;
    return OpenResult::Ok;
}

// The file as an SQLite URI: "?", "#" and "%" would start a query, a
// fragment or an escape.
std::string fileUri(const std::string& file, std::string_view query) {
    std::string uri = "file:";
    for (const char c : file) {
        if (c == '?' || c == '#' || c == '%') {
            uri += fmt::format("%{:02x}", static_cast<unsigned char>(c));
        } else {
            uri += c;
        }
    }
    return uri + "?" + std::string(query);
}

// A WAL database in a folder that cannot be written cannot be opened even for
// reading the ordinary way: its -shm file cannot be made beside it. Reading
// it is still possible: sharing a WAL that is there already, or else as an
// immutable file (with no -wal beside it, which a clean shutdown removes,
// that is all there is). Only for reading its values, then closed.
sqlite3* openForReadingOnly(const std::string& file) {
    for (const char* query : {"mode=ro", "immutable=1"}) {
        sqlite3* db = nullptr;
        const std::string uri = fileUri(file, query);
        if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            harden(db);
            Statement check(db, "PRAGMA integrity_check(1)");
            if (check.ok() && sqlite3_step(check.get()) == SQLITE_ROW) {
                const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
                if (verdict != nullptr && std::string_view(verdict) == "ok") {
                    return db;
                }
            }
        }
        sqlite3_close_v2(db);
    }
    return nullptr;
}

// What the writer holds that has not reached the database yet: the frames'
// changes merged in order (a later change of a key replaces an earlier one,
// so the transaction leaves the state of the last frame merged).
struct Unwritten {
    bool any = false;
    bool clear = false;
    std::map<std::string, std::optional<Stored>, std::less<>> changes;
    std::uint64_t generation = 0;
    int busyTimeoutMs = 0;

    void merge(Batch&& batch) {
        any = true;
        if (batch.clear) {
            clear = true;
            changes.clear();
        }
        for (auto& [key, value] : batch.changes) {
            changes[std::move(key)] = std::move(value);
        }
        generation = std::max(generation, batch.generation);
        busyTimeoutMs = std::max(busyTimeoutMs, batch.busyTimeoutMs);
    }
};

struct Outcome {
    bool ok = true;
    std::string why;
    bool diskFull = false;
};

// Writes what is unwritten in one transaction.
Outcome writeTransaction(sqlite3* db, const Unwritten& u) {
    Outcome outcome;
    if (db == nullptr) {
        return outcome;
    }
    sqlite3_busy_timeout(db, u.busyTimeoutMs);
    // The reason is taken where a call fails: a later call on the connection
    // (the rollback) replaces SQLite's message and its errno.
    auto failed = [&](int rc) {
        if (outcome.why.empty()) {
            outcome.why = errorText(db, rc);
            outcome.diskFull = isDiskFull(db, rc);
        }
        return rc;
    };
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        failed(rc);
    }
    auto write = [&]() -> int {
        if (rc != SQLITE_OK) {
            return rc;
        }
        if (u.clear) {
            if (int r = exec(db, "DELETE FROM preferences"); r != SQLITE_OK) {
                return failed(r);
            }
        }
        if (u.changes.empty()) {
            return SQLITE_OK;
        }
        Statement upsert(db, kUpsertSql);
        if (!upsert.ok()) {
            outcome.why = upsert.error();
            return upsert.prepareCode();
        }
        Statement erase(db, kEraseSql);
        if (!erase.ok()) {
            outcome.why = erase.error();
            return erase.prepareCode();
        }
        for (const auto& [key, value] : u.changes) {
            sqlite3_stmt* s = value ? upsert.get() : erase.get();
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (value) {
                if (const auto* i = std::get_if<std::int32_t>(&*value)) {
                    sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
                    sqlite3_bind_int64(s, 3, *i);
                } else if (const auto* f = std::get_if<float>(&*value)) {
                    sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
                    sqlite3_bind_double(s, 3, static_cast<double>(*f));
                } else {
                    const auto& text = std::get<std::string>(*value);
                    sqlite3_bind_int(s, 2, static_cast<int>(Kind::String));
                    sqlite3_bind_text(s, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
                }
            }
            if (int r = sqlite3_step(s); r != SQLITE_DONE) {
                return failed(r);
            }
        }
        return SQLITE_OK;
    };
    rc = write();
    if (rc == SQLITE_OK) {
        rc = exec(db, "COMMIT");
        if (rc != SQLITE_OK) {
            failed(rc);
        }
    }
    sqlite3_busy_timeout(db, 0);
    if (rc != SQLITE_OK) {
        if (sqlite3_get_autocommit(db) == 0) {
            exec(db, "ROLLBACK");
        }
        outcome.ok = false;
    }
    return outcome;
}

} // namespace

// The store's disk work: commits and the game's other files, in the order
// they were handed over, on a thread of its own once started, else at once.
// Only this object touches the database connection after the store opened.
class PreferencesStore::Writer {
public:
    struct Report {
        enum class Kind { Committed, Failed, Done, JobFailed };
        Kind kind = Kind::Done;
        std::uint64_t generation = 0;
        std::string why;
        bool diskFull = false;
        Done done;
    };

    Writer() = default;
    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join(); // what was queued is written first
        }
        sqlite3_close_v2(db_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Before the thread starts.
    void setDatabase(sqlite3* db) { db_ = db; }
    [[nodiscard]] sqlite3* database() const { return db_; }

    void start() {
#ifndef __EMSCRIPTEN__
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
#endif
    }
    [[nodiscard]] bool background() const {
        return thread_.joinable();
    }

    void submit(Batch batch) {
        if (!background()) {
            std::vector<Batch> one;
            one.push_back(std::move(batch));
            Report r = commitBatches(std::move(one));
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(std::move(r));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(Item{std::move(batch), {}});
        }
        wake_.notify_one();
    }

    void submit(Job job) {
        if (!background()) {
            Report r = runJob(job);
            std::lock_guard<std::mutex> lock(mutex_);
            reports_.push_back(std::move(r));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(Item{std::nullopt, std::move(job)});
        }
        wake_.notify_one();
    }

    [[nodiscard]] std::vector<Report> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Report> out;
        out.swap(reports_);
        return out;
    }

    // Waits until everything handed over so far has run.
    void drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
    }

private:
    struct Item {
        std::optional<Batch> batch;
        Job job;
    };

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping, with nothing left to write
            }
            busy_ = true;
            Item item = std::move(queue_.front());
            queue_.pop_front();
            Report report;
            if (item.batch) {
                // Frames that piled up behind a slow disk go in one
                // transaction, up to the next file of the queue: its place
                // between the commits is kept.
                std::vector<Batch> batches;
                batches.push_back(std::move(*item.batch));
                while (!queue_.empty() && queue_.front().batch) {
                    batches.push_back(std::move(*queue_.front().batch));
                    queue_.pop_front();
                }
                lock.unlock();
                report = commitBatches(std::move(batches));
            } else {
                lock.unlock();
                report = runJob(item.job);
            }
            lock.lock();
            reports_.push_back(std::move(report));
            busy_ = false;
            idle_.notify_all();
        }
    }

    Report commitBatches(std::vector<Batch> batches) {
        for (Batch& b : batches) {
            unwritten_.merge(std::move(b));
        }
        Report r;
        r.generation = unwritten_.generation;
        const Outcome outcome = writeTransaction(db_, unwritten_);
        if (outcome.ok) {
            r.kind = Report::Kind::Committed;
            unwritten_ = Unwritten{};
        } else {
            // Kept for the next attempt, which the store asks for after its back-off.
            r.kind = Report::Kind::Failed;
            r.why = outcome.why;
            r.diskFull = outcome.diskFull;
            unwritten_.busyTimeoutMs = 0;
        }
        return r;
    }

    static Report runJob(const Job& job) {
        Report r;
        try {
            r.kind = Report::Kind::Done;
            r.done = job ? job() : Done();
        } catch (const std::exception& e) {
            r.kind = Report::Kind::JobFailed;
            r.why = e.what();
        }
        return r;
    }

    sqlite3* db_ = nullptr;
    Unwritten unwritten_; // the thread's (or, without one, the caller's) alone
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Item> queue_;
    std::vector<Report> reports_;
    bool busy_ = false;
    bool stopping_ = false;
};

PreferencesStore::PreferencesStore(std::string path, Log& log)
    : path_(std::move(path)), log_(log), writer_(std::make_unique<Writer>()), clock_(steadySeconds) {}

// flush() logs its failures and returns; only a failed allocation could
// leave it, and ending the process then is right.
PreferencesStore::~PreferencesStore() { // NOLINT(bugprone-exception-escape)
    if (!flushFailed_) {
        flush(); // a failure marks the changes lost
    }
    writer_.reset();
}

bool PreferencesStore::changesLostInProcess() {
    return gChangesLost;
}

std::unique_ptr<PreferencesStore> PreferencesStore::open(const std::string& path, Log& log) {
    if (path == ":memory:") {
        std::unique_ptr<PreferencesStore> store(new PreferencesStore(path, log));
        store->openInMemory();
        return store;
    }
    // An absolute path: SQLite may read a name that starts with "file:" as a
    // URI ("file:d?mode=memory" would save nothing, silently).
    std::string file = path;
    if (!file.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(file, ec);
        if (!ec) {
            file = absolute.lexically_normal().string();
        }
    }
    std::unique_ptr<PreferencesStore> store(new PreferencesStore(file, log));
    if (!file.empty() && store->openDatabase(file)) {
        store->saved_ = store->values_;
        return store;
    }
    // The game always starts: whatever was readable stays in the map.
    store->inMemoryOnly_ = true;
    if (store->openProblem_ == Problem::None) {
        store->openProblem_ = Problem::Unavailable;
    }
    if (store->openProblem_ != Problem::AnotherCopy && store->openProblem_ != Problem::NotAlone) {
        log.logError(fmt::format(
            "preferences: \"{}\" cannot be used; changes are kept in memory for this session", file));
    }
    store->saved_ = store->values_;
    store->openInMemory();
    return store;
}

void PreferencesStore::adoptDatabase(sqlite3* db) {
    writer_->setDatabase(db);
}

void PreferencesStore::readWithoutWriting(const std::string& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return;
    }
    if (sqlite3* reader = openForReadingOnly(file)) {
        sqlite3_busy_timeout(reader, kOpenBusyTimeoutMs);
        if (load(reader) != SQLITE_OK) {
            values_.clear();
        }
        sqlite3_close_v2(reader);
    }
}

bool PreferencesStore::openInMemory() {
    std::string error;
    bool diskFull = false;
    sqlite3* db = nullptr;
    if (openAndPrepare(":memory:", &db, error, diskFull) == OpenResult::Ok) {
        adoptDatabase(db);
        return true;
    }
    // Without even an in-memory database the map alone still serves the game.
    log_.logError(fmt::format("preferences: no in-memory database either: {}", error));
    return false;
}

void PreferencesStore::setAsideLoneLog(const std::string& file) {
    const std::string wal = file + "-wal";
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found ||
        fs::symlink_status(wal, ec).type() != fs::file_type::regular || fs::file_size(wal, ec) == 0) {
        return;
    }
    // A log is no database: replayed into a new one it would mix old pages
    // into it, or SQLite would drop it. Either way the saves it held would be
    // gone without a word.
    const std::string aside = asideName(file, "-wal");
    fs::rename(wal, aside + "-wal", ec);
    if (ec) {
        log_.logError(
            fmt::format("preferences: {} was left without its database {} and cannot be set aside: {}", wal,
                        file, ec.message()));
        return;
    }
    std::error_code ignored;
    fs::remove(file + "-shm", ignored);
    log_.logError(
        fmt::format("preferences: {} was left without its database {} (moved or deleted?); set aside "
                    "as {}-wal, starting fresh",
                    wal, file, aside));
}

bool PreferencesStore::openDatabase(const std::string& file) {
    std::error_code ec;
    const fs::path parent = fs::path(file).parent_path();
    if (!parent.empty()) {
        if (const glintway::Status made = SafeFile::makeFolder(parent.string()); !made) {
            log_.logError(fmt::format("preferences: {}", made.error().message));
            if (made.error().code == "disk_full") {
                openProblem_ = Problem::DiskFull;
            }
            return false;
        }
    }

    // Held for the store's life, which is the game's.
    folderLock_ = DataFolderLock::acquire(parent.empty() ? std::string(".") : parent.string());
    switch (folderLock_->state()) {
    case DataFolderLock::State::Held:
        break;
    case DataFolderLock::State::HeldElsewhere: {
        readWithoutWriting(file);
        openProblem_ = Problem::AnotherCopy;
        const std::string who =
            folderLock_->holder() > 0 ? fmt::format(" (process {})", folderLock_->holder()) : std::string();
        log_.logError(fmt::format("preferences: another copy of the game{} is using the data folder {}; this "
                                  "copy shows the saves but keeps its changes in memory and saves nothing",
                                  who, parent.string()));
        return false;
    }
    case DataFolderLock::State::Unavailable:
        // Without the lock another copy may be writing: as for a second copy.
        readWithoutWriting(file);
        openProblem_ = Problem::NotAlone;
        log_.logError(
            fmt::format("preferences: cannot be sure this is the only copy of the game using the data "
                        "folder {} ({}); this copy shows the saves but keeps its changes in memory and "
                        "saves nothing",
                        parent.string(), folderLock_->error()));
        return false;
    case DataFolderLock::State::Unwritable:
        // Nothing can be saved here by this process; what is there is read.
        readWithoutWriting(file);
        openProblem_ = Problem::ReadOnly;
        if (std::error_code ignored; fs::is_regular_file(file, ignored)) {
            log_.logError(
                fmt::format("preferences: cannot write {}: {}; its values are read, but changes are "
                            "not saved",
                            file, folderLock_->error()));
        } else {
            log_.logError(fmt::format("preferences: cannot open {}: {}", file, folderLock_->error()));
        }
        return false;
    }

    setAsideLoneLog(file);

    std::string error;
    bool diskFull = false;
    sqlite3* db = nullptr;
    OpenResult result = openAndPrepare(file, &db, error, diskFull);
    if (result == OpenResult::ReadOnly) {
        // Keep what it holds; nothing can be written back.
        load(db);
        sqlite3_close_v2(db);
        openProblem_ = Problem::ReadOnly;
        log_.logError(fmt::format("preferences: cannot write {}: {}", file, error));
        return false;
    }
    if (result == OpenResult::Ok) {
        const int rc = load(db);
        if (rc == SQLITE_OK) {
            adoptDatabase(db);
            return true;
        }
        closeUntouched(db);
        values_.clear();
        error = errorText(nullptr, rc);
        // A table of another shape, or unreadable rows, is damage too.
        result = isDamageCode(rc) || (rc & 0xff) == SQLITE_ERROR ? OpenResult::Damaged : OpenResult::Failed;
    }
    if (result == OpenResult::Failed) {
        // Not damaged, only not writable here (a read-only folder, a full
        // disk): the player's saves are still shown, though nothing can be stored.
        const Problem why = diskFull ? Problem::DiskFull : Problem::ReadOnly;
        if (std::error_code ignored; fs::is_regular_file(file, ignored)) {
            if (sqlite3* reader = openForReadingOnly(file)) {
                const int rc = load(reader);
                sqlite3_close_v2(reader);
                if (rc == SQLITE_OK) {
                    openProblem_ = why;
                    log_.logError(fmt::format("preferences: cannot write {}: {}; its values are read, but "
                                              "changes are not saved",
                                              file, error));
                    return false;
                }
                values_.clear();
            }
        }
        if (diskFull) {
            openProblem_ = Problem::DiskFull;
        }
        log_.logError(fmt::format("preferences: cannot open {}: {}", file, error));
        return false;
    }

    // Damaged: set the file aside with its WAL (which belongs to it and must
    // not be replayed into the fresh database), then start again.
    const std::string aside = asideName(file);
    fs::rename(file, aside, ec);
    if (ec) {
        log_.logError(fmt::format("preferences: {} is damaged ({}) and cannot be set aside: {}", file, error,
                                  ec.message()));
        return false;
    }
    std::error_code ignored;
    if (fs::exists(file + "-wal", ignored)) {
        // An empty one is only what opening the file made.
        if (fs::file_size(file + "-wal", ignored) == 0) {
            fs::remove(file + "-wal", ignored);
        } else {
            fs::rename(file + "-wal", aside + "-wal", ignored);
        }
    }
    fs::remove(file + "-shm", ignored);
    log_.logError(
        fmt::format("preferences: {} is damaged ({}); set aside as {}, starting fresh", file, error, aside));

    db = nullptr;
    result = openAndPrepare(file, &db, error, diskFull);
    if (result != OpenResult::Ok) {
        if (db != nullptr) {
            sqlite3_close_v2(db);
        }
        log_.logError(fmt::format("preferences: cannot create a fresh {}: {}", file, error));
        return false;
    }
    adoptDatabase(db);
    return true;
}

int PreferencesStore::load(sqlite3* db) {
    values_.clear();
    Statement select(db, kSelectSql);
    if (!select.ok()) {
        return select.prepareCode();
    }
    sqlite3_stmt* s = select.get();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (sqlite3_column_type(s, 0) != SQLITE_TEXT) {
            continue; // a key this game never writes: leave the row alone
        }
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        std::string key(keyText != nullptr ? keyText : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        switch (static_cast<Kind>(sqlite3_column_int(s, 1))) {
        case Kind::Int:
            values_[std::move(key)] = static_cast<std::int32_t>(sqlite3_column_int64(s, 2));
            break;
        case Kind::Float:
            values_[std::move(key)] = static_cast<float>(sqlite3_column_double(s, 2));
            break;
        case Kind::String: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            values_[std::move(key)] = std::string(text != nullptr ? text : "",
                                                  static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
            break;
        }
        default:
            break; // a kind this version does not know: leave the row alone
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void PreferencesStore::setInt(std::string_view key, std::int32_t value) {
    set(key, Stored(value));
}

void PreferencesStore::setFloat(std::string_view key, float value) {
    set(key, Stored(value));
}

void PreferencesStore::setString(std::string_view key, std::string_view value) {
    set(key, Stored(std::string(value)));
}

void PreferencesStore::set(std::string_view key, Stored value) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (it->second == value) {
            return; // unchanged: nothing to write this frame
        }
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    markPending(key);
}

void PreferencesStore::markPending(std::string_view key) {
    if (inMemoryOnly_) {
        gChangesLost = true; // meant for the disk, kept only until the game ends
    }
    if (pending_.find(key) == pending_.end()) {
        pending_.emplace(key);
    }
}

std::int32_t PreferencesStore::getInt(std::string_view key, std::int32_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return fallback;
    }
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v != nullptr ? *v : fallback;
}

std::int32_t PreferencesStore::savedInt(std::string_view key, std::int32_t fallback) const {
    const auto it = saved_.find(key);
    if (it == saved_.end()) {
        return fallback;
    }
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v != nullptr ? *v : fallback;
}

float PreferencesStore::getFloat(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return fallback;
    }
    const auto* v = std::get_if<float>(&it->second);
    return v != nullptr ? *v : fallback;
}

std::string PreferencesStore::getString(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::string(fallback);
    }
    const auto* v = std::get_if<std::string>(&it->second);
    return v != nullptr ? *v : std::string(fallback);
}

bool PreferencesStore::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void PreferencesStore::deleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return; // not in memory, so not on disk either once pending writes land
    }
    values_.erase(it);
    markPending(key);
}

void PreferencesStore::deleteAll() {
    if (inMemoryOnly_) {
        gChangesLost = true;
    }
    values_.clear();
    pending_.clear();
    clearPending_ = true;
}

void PreferencesStore::holdBack(std::string_view key) {
    if (held_.find(key) == held_.end()) {
        held_.emplace(key);
    }
}

void PreferencesStore::release(std::string_view key) {
    if (const auto it = held_.find(key); it != held_.end()) {
        held_.erase(it);
    }
}

bool PreferencesStore::held(std::string_view key) const {
    return held_.find(key) != held_.end();
}

PreferencesStore::Problem PreferencesStore::problem() const {
    if (openProblem_ != Problem::None) {
        return openProblem_;
    }
    if (!commitFailing_) {
        return Problem::None;
    }
    return diskFull_ ? Problem::DiskFull : Problem::WriteFailing;
}

bool PreferencesStore::holdsDataFolder() const {
    return !inMemoryOnly_ && folderLock_ != nullptr && folderLock_->held();
}

bool PreferencesStore::dirty() const {
    return !pending_.empty() || clearPending_ || !inFlight_.empty();
}

bool PreferencesStore::hasUnheldChanges() const {
    if (clearPending_) {
        return true;
    }
    if (held_.empty()) {
        return !pending_.empty();
    }
    return std::any_of(pending_.begin(), pending_.end(),
                       [&](const std::string& key) { return held_.find(key) == held_.end(); });
}

void PreferencesStore::writeInOrder(Job job) {
    writer_->submit(std::move(job));
    if (!writer_->background()) {
        poll(); // done at once: what it hands back runs now too
    }
}

void PreferencesStore::startBackgroundWriter() {
    if (path_ != ":memory:") {
        writer_->start();
    }
}

bool PreferencesStore::writesInBackground() const {
    return writer_->background();
}

void PreferencesStore::submit(int busyTimeoutMs) {
    Batch batch;
    batch.generation = ++generation_;
    batch.clear = clearPending_;
    batch.busyTimeoutMs = busyTimeoutMs;
    clearPending_ = false;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (held_.find(*it) != held_.end()) {
            ++it;
            continue;
        }
        const auto value = values_.find(*it);
        batch.changes.emplace_back(*it, value != values_.end() ? std::optional<Stored>(value->second)
                                                               : std::optional<Stored>());
        it = pending_.erase(it);
    }
    inFlight_.push_back(batch);
    writer_->submit(std::move(batch));
}

void PreferencesStore::poll() {
    using Kind = Writer::Report::Kind;
    for (Writer::Report& r : writer_->take()) {
        switch (r.kind) {
        case Kind::Committed:
            reported_ = r.generation;
            while (!inFlight_.empty() && inFlight_.front().generation <= r.generation) {
                const Batch& b = inFlight_.front();
                if (b.clear) {
                    saved_.clear();
                }
                for (const auto& [key, value] : b.changes) {
                    if (value) {
                        saved_.insert_or_assign(key, *value);
                    } else {
                        saved_.erase(key);
                    }
                }
                inFlight_.pop_front();
            }
            ++commitCount_;
            if (commitFailing_) {
                commitFailing_ = false;
                diskFull_ = false;
                backoff_ = 0.0;
                log_.log(fmt::format("preferences: saving to {} works again", path_));
            }
            break;
        case Kind::Failed:
            reported_ = r.generation;
            // Back off: a held lock or a full disk rarely clears within a
            // frame, and each attempt costs the writer its time.
            backoff_ =
                commitFailing_ ? std::min(backoff_ * 2.0, kLongestBackoffSeconds) : kFirstBackoffSeconds;
            nextAttempt_ = clock_() + backoff_;
            diskFull_ = r.diskFull;
            if (!commitFailing_) {
                // Once per failure spell: a full disk must not flood the log every frame.
                log_.logError(fmt::format("preferences: cannot save to {}: {}; changes are kept and retried",
                                          path_, r.why));
                commitFailing_ = true;
            }
            break;
        case Kind::Done:
            if (r.done) {
                try {
                    r.done();
                } catch (const std::exception& e) {
                    log_.logError(fmt::format("preferences: after a write: {}", e.what()));
                }
            }
            break;
        case Kind::JobFailed:
            log_.logError(fmt::format("preferences: a write in order with the saves failed: {}", r.why));
            break;
        }
    }
}

bool PreferencesStore::commit() {
    poll();
    if (commitFailing_) {
        // After the back-off, one attempt at a time: what failed, with
        // whatever changed since.
        if (clock_() < nextAttempt_ || generation_ > reported_) {
            return false;
        }
    } else if (!hasUnheldChanges()) {
        return true;
    }
    submit(0);
    poll(); // written at once without the background writer
    return !commitFailing_;
}

bool PreferencesStore::flush() {
    poll();
    // Nothing is held back any more: the game is ending.
    held_.clear();
    bool lastAttempt = false;
    if (hasUnheldChanges() || commitFailing_) {
        submit(kFlushBusyTimeoutMs);
        lastAttempt = true;
    }
    writer_->drain();
    poll();
    if (commitFailing_ && !lastAttempt) {
        // What was on its way failed: the last chance, waiting for a lock.
        submit(kFlushBusyTimeoutMs);
        writer_->drain();
        poll();
    }
    if (!dirty()) {
        return true;
    }
    // The last chance has passed: what is pending goes with the process.
    flushFailed_ = true;
    gChangesLost = true;
    return false;
}

} // namespace engine
