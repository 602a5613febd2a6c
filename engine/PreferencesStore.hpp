#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>

struct sqlite3;

namespace engine {

class Log;

// The persistent key-value store: ints, floats and strings by text key.
// Writes are visible at once and reach the SQLite file (WAL) in one
// transaction when commit() runs — at the end of every frame that changed
// something, and at shutdown. A damaged file is set aside and a new one made,
// so the game always starts. ":memory:" keeps everything in memory.
class PreferencesStore {
public:
    // Opens (or creates) the store at `path`; folders are created as needed.
    // Never throws for a damaged or unreadable file: logs, sets it aside, and
    // starts fresh (in memory if even that fails).
    [[nodiscard]] static std::unique_ptr<PreferencesStore> open(const std::string& path, Log& log);
    ~PreferencesStore();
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

    // Writes the pending changes in one transaction. On failure (disk full,
    // read-only folder) logs once, keeps the changes pending and returns false.
    bool commit();
    [[nodiscard]] bool dirty() const { return !pending_.empty() || clearPending_; }
    // Commits that reached the database since the store was opened. The
    // browser build copies the file out to its lasting storage when it moves.
    [[nodiscard]] std::uint64_t commitCount() const { return commitCount_; }

    [[nodiscard]] const std::string& path() const { return path_; }
    // True when the store could not be opened on disk and lives in memory only.
    [[nodiscard]] bool inMemoryOnly() const { return inMemoryOnly_; }

private:
    using Stored = std::variant<std::int32_t, float, std::string>;

    PreferencesStore(std::string path, Log& log);
    bool openDatabase(const std::string& file);
    bool openInMemory();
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
    bool commitFailing_ = false;
    std::unordered_map<std::string, Stored, Hash, std::equal_to<>> values_;
    std::unordered_set<std::string, Hash, std::equal_to<>> pending_;
    bool clearPending_ = false;
    std::uint64_t commitCount_ = 0;
};

} // namespace engine
