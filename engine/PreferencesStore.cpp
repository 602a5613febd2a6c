#include "engine/PreferencesStore.hpp"

#include "engine/DataFolderLock.hpp"
#include "engine/DateTime.hpp"
#include "engine/Log.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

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

std::string errorText(sqlite3* db, int rc) {
    if (db != nullptr) {
        return fmt::format("{} ({})", sqlite3_errmsg(db), rc);
    }
    return fmt::format("{} ({})", sqlite3_errstr(rc), rc);
}

// The first free "<file>.damaged-<timestamp>[-n]" beside the file.
std::string asideName(const std::string& file) {
    const std::string base = file + ".damaged-" + DateTime::now().format("yyyyMMdd-HHmmss");
    std::string candidate = base;
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec) && n < 1000; ++n) {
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
OpenResult openAndPrepare(const std::string& file, sqlite3** out, std::string& error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto fail = [&](int code) {
        error = errorText(db, code);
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

} // namespace

PreferencesStore::PreferencesStore(std::string path, Log& log)
    : path_(std::move(path)), log_(log), clock_(steadySeconds) {}

// flush() logs its failures and returns; only a failed allocation could
// leave it, and ending the process then is right.
PreferencesStore::~PreferencesStore() { // NOLINT(bugprone-exception-escape)
    if (!flushFailed_) {
        flush(); // a failure marks the changes lost
    }
    sqlite3_close_v2(db_);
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
        return store;
    }
    // The game always starts: whatever was readable stays in the map.
    store->inMemoryOnly_ = true;
    if (store->openProblem_ == Problem::None) {
        store->openProblem_ = Problem::Unavailable;
    }
    if (store->openProblem_ != Problem::AnotherCopy) {
        log.logError(fmt::format(
            "preferences: \"{}\" cannot be used; changes are kept in memory for this session", file));
    }
    store->openInMemory();
    return store;
}

void PreferencesStore::readWithoutWriting(const std::string& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return;
    }
    if (sqlite3* reader = openForReadingOnly(file)) {
        db_ = reader;
        sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
        if (load() != SQLITE_OK) {
            values_.clear();
        }
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool PreferencesStore::openInMemory() {
    std::string error;
    sqlite3* db = nullptr;
    if (openAndPrepare(":memory:", &db, error) == OpenResult::Ok) {
        db_ = db;
        return true;
    }
    // Without even an in-memory database the map alone still serves the game.
    log_.logError(fmt::format("preferences: no in-memory database either: {}", error));
    return false;
}

bool PreferencesStore::openDatabase(const std::string& file) {
    std::error_code ec;
    const fs::path parent = fs::path(file).parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) {
            log_.logError(
                fmt::format("preferences: cannot create the folder {}: {}", parent.string(), ec.message()));
            return false;
        }
    }

    // Held for the store's life, which is the game's.
    folderLock_ = DataFolderLock::acquire(parent.empty() ? std::string(".") : parent.string());
    if (folderLock_->state() == DataFolderLock::State::HeldElsewhere) {
        readWithoutWriting(file);
        openProblem_ = Problem::AnotherCopy;
        const std::string who =
            folderLock_->holder() > 0 ? fmt::format(" (process {})", folderLock_->holder()) : std::string();
        log_.logError(fmt::format("preferences: another copy of the game{} is using the data folder {}; this "
                                  "copy shows the saves but keeps its changes in memory and saves nothing",
                                  who, parent.string()));
        return false;
    }

    std::string error;
    sqlite3* db = nullptr;
    OpenResult result = openAndPrepare(file, &db, error);
    if (result == OpenResult::ReadOnly) {
        // Keep what it holds; nothing can be written back.
        db_ = db;
        load();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        openProblem_ = Problem::ReadOnly;
        log_.logError(fmt::format("preferences: cannot write {}: {}", file, error));
        return false;
    }
    if (result == OpenResult::Ok) {
        db_ = db;
        const int rc = load();
        if (rc == SQLITE_OK) {
            return true;
        }
        closeUntouched(db_);
        db_ = nullptr;
        values_.clear();
        error = errorText(nullptr, rc);
        // A table of another shape, or unreadable rows, is damage too.
        result = isDamageCode(rc) || (rc & 0xff) == SQLITE_ERROR ? OpenResult::Damaged : OpenResult::Failed;
    }
    if (result == OpenResult::Failed) {
        // Not damaged, only not writable here (a read-only folder): the
        // player's saves are still shown, though nothing can be stored.
        if (std::error_code ignored; fs::is_regular_file(file, ignored)) {
            if (sqlite3* reader = openForReadingOnly(file)) {
                db_ = reader;
                const int rc = load();
                sqlite3_close_v2(db_);
                db_ = nullptr;
                if (rc == SQLITE_OK) {
                    openProblem_ = Problem::ReadOnly;
                    log_.logError(fmt::format("preferences: cannot write {}: {}; its values are read, but "
                                              "changes are not saved",
                                              file, error));
                    return false;
                }
                values_.clear();
            }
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
    result = openAndPrepare(file, &db, error);
    if (result != OpenResult::Ok) {
        if (db != nullptr) {
            sqlite3_close_v2(db);
        }
        log_.logError(fmt::format("preferences: cannot create a fresh {}: {}", file, error));
        return false;
    }
    db_ = db;
    return true;
}

int PreferencesStore::load() {
    values_.clear();
    Statement select(db_, kSelectSql);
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

PreferencesStore::Problem PreferencesStore::problem() const {
    if (openProblem_ != Problem::None) {
        return openProblem_;
    }
    return commitFailing_ ? Problem::WriteFailing : Problem::None;
}

bool PreferencesStore::commit() {
    if (!dirty()) {
        return true;
    }
    if (commitFailing_ && clock_() < nextAttempt_) {
        return false; // backing off: no attempt this frame
    }
    return attempt(0);
}

bool PreferencesStore::flush() {
    if (!dirty() || attempt(kFlushBusyTimeoutMs)) {
        return true;
    }
    // The last chance has passed: what is pending goes with the process.
    flushFailed_ = true;
    gChangesLost = true;
    return false;
}

bool PreferencesStore::attempt(int busyTimeoutMs) {
    if (db_ == nullptr) {
        pending_.clear();
        clearPending_ = false;
        return true;
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);

    // The reason is taken where a call fails: a later call on the connection
    // (the rollback) replaces SQLite's message.
    std::string why;
    auto failed = [&](int rc) {
        if (why.empty()) {
            why = errorText(db_, rc);
        }
        return rc;
    };
    int rc = exec(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        failed(rc);
    }
    auto write = [&]() -> int {
        if (rc != SQLITE_OK) {
            return rc;
        }
        if (clearPending_) {
            if (int r = exec(db_, "DELETE FROM preferences"); r != SQLITE_OK) {
                return failed(r);
            }
        }
        if (pending_.empty()) {
            return SQLITE_OK;
        }
        Statement upsert(db_, kUpsertSql);
        if (!upsert.ok()) {
            why = upsert.error();
            return upsert.prepareCode();
        }
        Statement erase(db_, kEraseSql);
        if (!erase.ok()) {
            why = erase.error();
            return erase.prepareCode();
        }
        for (const std::string& key : pending_) {
            const auto it = values_.find(key);
            sqlite3_stmt* s = it != values_.end() ? upsert.get() : erase.get();
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (it != values_.end()) {
                const Stored& v = it->second;
                if (const auto* i = std::get_if<std::int32_t>(&v)) {
                    sqlite3_bind_int(s, 2, static_cast<int>(Kind::Int));
                    sqlite3_bind_int64(s, 3, *i);
                } else if (const auto* f = std::get_if<float>(&v)) {
                    sqlite3_bind_int(s, 2, static_cast<int>(Kind::Float));
                    sqlite3_bind_double(s, 3, static_cast<double>(*f));
                } else {
                    const auto& text = std::get<std::string>(v);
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
        rc = exec(db_, "COMMIT");
        if (rc != SQLITE_OK) {
            failed(rc);
        }
    }
    sqlite3_busy_timeout(db_, 0);
    if (rc != SQLITE_OK) {
        if (sqlite3_get_autocommit(db_) == 0) {
            exec(db_, "ROLLBACK");
        }
        // Back off: a held lock or a full disk rarely clears within a frame,
        // and each attempt costs the frame its time.
        backoff_ = commitFailing_ ? std::min(backoff_ * 2.0, kLongestBackoffSeconds) : kFirstBackoffSeconds;
        nextAttempt_ = clock_() + backoff_;
        if (!commitFailing_) {
            // Once per failure spell: a full disk must not flood the log every frame.
            log_.logError(
                fmt::format("preferences: cannot save to {}: {}; changes are kept and retried", path_, why));
            commitFailing_ = true;
        }
        return false;
    }
    pending_.clear();
    clearPending_ = false;
    ++commitCount_;
    if (commitFailing_) {
        commitFailing_ = false;
        backoff_ = 0.0;
        log_.log(fmt::format("preferences: saving to {} works again", path_));
    }
    return true;
}

} // namespace engine
