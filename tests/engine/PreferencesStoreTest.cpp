/*
 * Tests the preferences store against real files: what a commit puts on disk, and what the store
 * does when the file is locked, damaged, read-only or held by another process. The fixture gives
 * each test a fresh temporary folder and one log shared by the stores it opens. Tests usually
 * write through one store, destroy it so that it commits and closes, then open a second one on the
 * same path to see what was really saved. Raw SQLite connections play the outsider: they hold
 * locks, plant bad schemas, or read the file past the store's memory. Because the log gathers
 * lines from each store of a test, it is cleared wherever only the next open should be judged.
 */
#include "FileSizeLimit.hpp"
#include "FolderHolder.hpp"
#include "PreferencesPeek.hpp"

#include "engine/Log.hpp"
#include "engine/PreferencesStore.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>

using engine::Log;
using engine::PreferencesStore;
using engine::testing::FolderHolder;
using engine::testing::PreferencesPeek;
namespace fs = std::filesystem;

namespace {

// Stores are locals of the test bodies, so they are destroyed before log_, which they may still
// write to while closing.
class PreferencesStoreTest : public ::testing::Test {
protected:
    PreferencesStoreTest() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer that is exactly this
        // string. The "save" folder below is left unmade on purpose of the path: a store opened on
        // file_ has to create it, while a test that plants its own file must create it first.
        std::string pattern = (fs::temp_directory_path() / "glintway-prefs-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        file_ = (dir_ / "save" / "prefs.db").string();
    }
    ~PreferencesStoreTest() override {
        std::error_code ec;
        // A folder without write permission could not be emptied, so the rights come back before
        // the removal. This reaches dir_ alone, not folders inside it. The error_code overloads
        // keep a failure here from throwing out of a destructor.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }

    std::unique_ptr<PreferencesStore> open(const std::string& path) {
        return PreferencesStore::open(path, log_);
    }

    // Files beside the store whose name shows they were set aside.
    std::vector<fs::path> setAside() const {
        // Counts databases, not files: a WAL moved along with its database would otherwise make
        // one damaged store look like two. The parent folder must exist, since directory_iterator
        // throws when it cannot open it.
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(fs::path(file_).parent_path())) {
            if (e.path().filename().string().starts_with("prefs.db.damaged-") &&
                !e.path().filename().string().ends_with("-wal")) {
                found.push_back(e.path());
            }
        }
        return found;
    }

    static std::string bytesOf(const std::string& file) {
        // A file that cannot be opened gives an empty string rather than an error, because the
        // iterators of a failed stream are at the end from the start.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // An int read straight from the file through a connection of its own.
    std::optional<std::int64_t> peek(const std::string& key) const {
        // A separate connection sees committed data only, including what still sits in the WAL, so
        // an empty result before commit() proves that a change is still pending in the store.
        return PreferencesPeek::intOf(file_, key);
    }

    fs::path dir_;
    std::string file_;
    Log log_;
};

TEST_F(PreferencesStoreTest, EachTypeRoundTripsThroughTheFile) {
    const std::string tricky = "it's \"quoted\"; DROP TABLE preferences; -- \xe6\xb1\x89\xe5\xad\x97";
    // The length is passed because the constructor from a plain literal would stop at the NUL and
    // leave just "a". Reading back three bytes shows that neither the write nor the read treats
    // the value as a C string.
    const std::string withNul("a\0b", 3);
    {
        auto store = open(file_);
        EXPECT_FALSE(store->inMemoryOnly());
        store->setInt("max", std::numeric_limits<std::int32_t>::max());
        store->setInt("min", std::numeric_limits<std::int32_t>::min());
        store->setFloat("pi", 3.14159274f);
        store->setFloat("tiny", -1.0e-30f);
        store->setString("name", tricky);
        store->setString("empty", "");
        store->setString(tricky, "key may be anything");
        store->setString("nul", withNul);
        // Visible at once, before any commit.
        EXPECT_EQ(store->getInt("max"), std::numeric_limits<std::int32_t>::max());
        EXPECT_EQ(store->getString("name"), tricky);
        EXPECT_TRUE(store->commit());
        EXPECT_FALSE(store->dirty());
    }
    auto store = open(file_);
    EXPECT_EQ(store->getInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store->getInt("min"), std::numeric_limits<std::int32_t>::min());
    // Compared with exact equality, not a tolerance: a float widened to a double and narrowed
    // again is the same float, so any difference would mean a lossy step such as printing it as
    // text.
    EXPECT_EQ(store->getFloat("pi"), 3.14159274f);
    EXPECT_EQ(store->getFloat("tiny"), -1.0e-30f);
    EXPECT_EQ(store->getString("name"), tricky);
    EXPECT_TRUE(store->hasKey("empty"));
    // The fallback differs from the stored value, so this tells an empty string that was saved
    // from a key that is missing.
    EXPECT_EQ(store->getString("empty", "fallback"), "");
    EXPECT_EQ(store->getString(tricky), "key may be anything");
    EXPECT_EQ(store->getString("nul"), withNul);
    EXPECT_EQ(log_.errorCount(), 0u);
}

TEST_F(PreferencesStoreTest, TheDestructorCommitsAndOverwritesKeepTheLastValueAndType) {
    {
        auto store = open(file_);
        store->setInt("k", 1);
        store->setString("k", "now text");
        store->setFloat("f", 1.5f);
        store->setFloat("f", 2.5f);
    } // no explicit commit
    auto store = open(file_);
    EXPECT_EQ(store->getString("k"), "now text");
    // The key was first an int and then text. Asking for the int gives the default, -7, and not
    // the earlier 1, so the second write replaced the type together with the value.
    EXPECT_EQ(store->getInt("k", -7), -7);
    EXPECT_EQ(store->getFloat("f"), 2.5f);
}

TEST_F(PreferencesStoreTest, MissingKeysAndOtherTypesGiveTheCallersDefault) {
    auto store = open(":memory:");
    store->setInt("i", 5);
    store->setFloat("f", 0.5f);
    store->setString("s", "7");
    EXPECT_EQ(store->getInt("missing", 42), 42);
    EXPECT_EQ(store->getFloat("missing", 4.5f), 4.5f);
    EXPECT_EQ(store->getString("missing", "dflt"), "dflt");
    // No conversion takes place between types, even where one would be possible: the int 5 does
    // not read as 5.0, and below, the text "7" does not read as the int 7. In each case the
    // caller's default comes back.
    EXPECT_EQ(store->getFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(store->getString("i", "x"), "x");
    EXPECT_EQ(store->getInt("f", -1), -1);
    EXPECT_EQ(store->getString("f", "x"), "x");
    EXPECT_EQ(store->getInt("s", -1), -1);
    EXPECT_EQ(store->getFloat("s", -1.0f), -1.0f);
    EXPECT_FALSE(store->hasKey("missing"));
    EXPECT_TRUE(store->hasKey("s"));
}

TEST_F(PreferencesStoreTest, DeletionsReachTheFile) {
    {
        auto store = open(file_);
        store->setInt("a", 1);
        store->setInt("b", 2);
        store->setInt("c", 3);
        ASSERT_TRUE(store->commit());
        store->deleteKey("a");
        EXPECT_FALSE(store->hasKey("a"));
        EXPECT_EQ(store->getInt("a", -1), -1);
        ASSERT_TRUE(store->commit());
    }
    {
        auto store = open(file_);
        EXPECT_FALSE(store->hasKey("a"));
        EXPECT_EQ(store->getInt("b"), 2);
        // deleteAll, then a new key in the same frame: only the new key survives.
        store->deleteAll();
        // The order has to survive until the commit. If the pending wipe were applied after the
        // pending write, "after" would be lost as well; if the wipe were dropped, "b" and "c"
        // would still be in the file at the next open.
        store->setInt("after", 9);
        EXPECT_FALSE(store->hasKey("b"));
        ASSERT_TRUE(store->commit());
    }
    auto store = open(file_);
    EXPECT_FALSE(store->hasKey("b"));
    EXPECT_FALSE(store->hasKey("c"));
    EXPECT_EQ(store->getInt("after"), 9);
}

TEST_F(PreferencesStoreTest, NothingToWriteLeavesTheStoreClean) {
    auto store = open(file_);
    store->setInt("a", 1);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(store->commitCount(), 1u);
    // A write is compared with the value already held, and a deletion with the keys that exist.
    // Neither call changes anything, so the store stays clean and commitCount(), which counts
    // commits that reached the file, stays at 1.
    store->setInt("a", 1);     // same value
    store->deleteKey("never"); // absent key
    EXPECT_FALSE(store->dirty());
    // Nothing reached the file, so nothing needs copying out.
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(store->commitCount(), 1u);
}

TEST_F(PreferencesStoreTest, ChangesReachTheFileOnlyAtCommitAndAllTogether) {
    auto store = open(file_);
    store->setInt("one", 1);
    store->setInt("two", 2);
    EXPECT_FALSE(peek("one").has_value());
    EXPECT_TRUE(store->dirty());
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(peek("one"), 1);
    EXPECT_EQ(peek("two"), 2);

    // Many keys in one commit: one transaction appends a handful of pages to
    // the WAL, one transaction per key would append a page per key.
    const auto walBefore = fs::file_size(file_ + "-wal");
    for (int i = 0; i < 200; ++i) {
        store->setInt("many" + std::to_string(i), i);
    }
    ASSERT_TRUE(store->commit());
    // The bound is 16 WAL frames, each a 4096-byte page with its 24-byte header: 65,920 bytes.
    // With a transaction per key, 200 keys would append at least 200 frames, or 824,000 bytes, so
    // the two cases cannot be confused.
    EXPECT_LT(fs::file_size(file_ + "-wal") - walBefore, 16u * (4096u + 24u));
    EXPECT_EQ(peek("many199"), 199);
}

TEST_F(PreferencesStoreTest, AFailedCommitKeepsChangesLogsOnceBacksOffAndRecovers) {
    auto store = open(file_);
    double now = 100.0;
    // The clock is read through a reference to `now`, so the test moves time by adding to it and
    // the back-off can be checked to the millisecond without sleeping.
    store->setClock([&] { return now; });
    store->setInt("seed", 1);
    ASSERT_TRUE(store->commit());

    // Another connection holds the write lock: this store's commits fail.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything. In WAL mode readers
    // are not blocked by it, so only the store's commits fail.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    store->setInt("x", 10);
    store->setInt("y", 20);
    store->deleteKey("seed");
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::WriteFailing);
    // The next attempts come after 50 ms, then 100, 200, ... up to 2 s: a
    // commit before one is due does not touch the file at all.
    const double waits[] = {0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 2.0, 2.0};
    for (const double wait : waits) {
        now += wait * 0.9;
        EXPECT_FALSE(store->commit());
        now += wait * 0.1;
        EXPECT_FALSE(store->commit()) << "an attempt is due after " << wait << " s; the lock is still held";
    }
    EXPECT_EQ(store->commitCount(), 1u);
    // The whole spell of failures adds a single error line, so a game that commits often does not
    // flood its log. The one counted commit is that of "seed", before the lock was taken.
    EXPECT_EQ(log_.errorCount(), 1u);
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(store->getInt("x"), 10);
    EXPECT_FALSE(store->hasKey("seed"));

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Nothing of the failed batch leaked into the file: the new key is absent and the deleted one
    // is still there, although the store's own view already shows both changes.
    EXPECT_FALSE(peek("x").has_value());
    EXPECT_EQ(peek("seed"), 1);

    // The lock is free, but the next attempt is not due yet.
    now += 1.9;
    // The last failed attempt was at about 107.15 with the wait at its 2.0 s limit, so the next is
    // due at about 109.15. At 109.05 the commit still returns false although the file is now
    // writable; the 0.1 s added below makes it due.
    EXPECT_FALSE(store->commit());
    EXPECT_FALSE(peek("x").has_value());
    now += 0.1;
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(store->commitCount(), 2u);
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::None);
    EXPECT_TRUE(log_.contains("works again"));
    EXPECT_EQ(peek("x"), 10);
    EXPECT_EQ(peek("y"), 20);
    EXPECT_FALSE(peek("seed").has_value());

    // A new spell starts from 50 ms again.
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("x", 11);
    EXPECT_FALSE(store->commit());
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // 50 ms is enough here only because the successful commit reset the wait. Had it stayed at 2
    // s, this commit would be refused as too early.
    now += 0.05;
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(peek("x"), 11);
}

TEST_F(PreferencesStoreTest, TheLastCommitWaitsOutALockThatIsReleasedSoon) {
    auto store = open(file_);
    store->setInt("seed", 1);
    ASSERT_TRUE(store->commit());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->setInt("last", 5);
    EXPECT_FALSE(store->commit());
    // This second failure needs no contact with the file: the first one started the back-off. It
    // sets up the case for flush(), which must try even though no attempt is due yet.
    EXPECT_FALSE(store->commit()) << "backing off";
    // Released while the game is closing: the flush still gets it written,
    // back-off or not.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    // flush() has to keep trying for longer than the 300 ms the other thread holds the lock. The
    // thread is joined before the connection is closed, since it uses that handle until its
    // ROLLBACK returns.
    EXPECT_TRUE(store->flush());
    release.join();
    sqlite3_close(other);
    EXPECT_EQ(peek("last"), 5);
    EXPECT_FALSE(store->dirty());
}

TEST_F(PreferencesStoreTest, AFolderNamedLikeAnSqliteUriIsAPlainFolder) {
    // Relative to the working folder, as --data-dir 'file:d?mode=memory' gives it.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back below before the fixture
    // removes dir_. Were the name read as a URI, mode=memory would give a database that vanishes
    // with the first store, and the second would not find "kept".
    fs::current_path(dir_);
    const std::string relative = "file:d?mode=memory&cache=shared/prefs.db";
    {
        auto store = open(relative);
        EXPECT_FALSE(store->inMemoryOnly());
        store->setInt("kept", 7);
        EXPECT_TRUE(store->commit());
    }
    {
        auto store = open(relative);
        EXPECT_EQ(store->getInt("kept"), 7) << "saved, not in an in-memory database";
    }
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "file:d?mode=memory&cache=shared" / "prefs.db"));
    EXPECT_EQ(log_.errorCount(), 0u);
}

// What is written to the file before opening it.
enum class Damage {
    // The kinds fall into two groups. Garbage, TruncatedDatabase, BrokenIndex and
    // RowsMissingFromTheKeyIndex spoil the file's content or structure; the others are sound
    // SQLite databases in which the name "preferences" belongs to something the store cannot use.
    Garbage,
    TruncatedDatabase,
    ForeignTable,
    TableWithoutUniqueKey,
    KeysOfAnotherCollation,
    RowsMissingFromTheKeyIndex,
    TableNamedInAnotherCase,
    AViewOfThatName,
    BrokenIndex
};

const char* nameOf(Damage d) {
    // There is no default case, so a compiler that checks enum switches can point out a kind that
    // was added but not named. The names become parts of test names, so they must be unique and
    // hold only letters and digits.
    switch (d) {
    case Damage::Garbage:
        return "Garbage";
    case Damage::TruncatedDatabase:
        return "TruncatedDatabase";
    case Damage::ForeignTable:
        return "ForeignTable";
    case Damage::TableWithoutUniqueKey:
        return "TableWithoutUniqueKey";
    case Damage::KeysOfAnotherCollation:
        return "KeysOfAnotherCollation";
    case Damage::RowsMissingFromTheKeyIndex:
        return "RowsMissingFromTheKeyIndex";
    case Damage::TableNamedInAnotherCase:
        return "TableNamedInAnotherCase";
    case Damage::AViewOfThatName:
        return "AViewOfThatName";
    case Damage::BrokenIndex:
        return "BrokenIndex";
    }
    return "Unknown";
}

// The test's name and its parameter read the same in ctest, so a case reruns by name.
void PrintTo(Damage d, std::ostream* os) {
    *os << nameOf(d);
}

class PreferencesDamageTest : public PreferencesStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(PreferencesDamageTest, ADamagedFileIsSetAsideAndAFreshStoreMade) {
    // Several branches create the file without a store, and neither an ofstream nor sqlite3_open
    // makes missing folders.
    fs::create_directories(fs::path(file_).parent_path());
    switch (GetParam()) {
    case Damage::Garbage: {
        std::ofstream out(file_, std::ios::binary);
        for (int i = 0; i < 4096; ++i) {
            // A fixed pattern, so every run plants the same bytes: 0, then 7919 & 0xff = 239, then
            // 15838 & 0xff = 222. It does not start with the header text of an SQLite file.
            out.put(static_cast<char>((i * 7919) & 0xff));
        }
        break;
    }
    case Damage::TruncatedDatabase: {
        {
            auto store = open(file_);
            for (int i = 0; i < 500; ++i) {
                // 500 values of 200 bytes make at least 100,000 bytes, so the size check below
                // holds easily. The half that is left keeps the start of the file, with its
                // header, but has lost pages the header and the tables count on.
                store->setString("key" + std::to_string(i),
                                 std::string(200, static_cast<char>('a' + i % 26)));
            }
        }
        const auto size = fs::file_size(file_);
        ASSERT_GT(size, 8192u);
        fs::resize_file(file_, size / 2);
        break;
    }
    case Damage::BrokenIndex: {
        // The rows read fine; only the check of the whole file sees the damage.
        {
            auto store = open(file_);
            store->setInt("key1", 1);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db,
                               "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                               "WHERE type = 'index' AND tbl_name = 'preferences'",
                               -1, &s, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        const auto page = sqlite3_column_int64(s, 0);
        const auto pageSize = sqlite3_column_int64(s, 1);
        sqlite3_finalize(s);
        sqlite3_close(db);
        std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
        // SQLite numbers pages from 1, so page 3 of 4096 bytes starts at byte 8192. The stream is
        // opened for both reading and writing because opening for writing alone would empty the
        // file, and the overwrite must hit the index's root page and leave the rows intact.
        f.seekp((page - 1) * pageSize);
        f << std::string(static_cast<std::size_t>(pageSize), '\x5a');
        break;
    }
    case Damage::ForeignTable: {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE preferences (name TEXT)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case Damage::KeysOfAnotherCollation: {
        // "a" and "A" would be one key: a save of one would land on the other.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE preferences (key TEXT PRIMARY KEY COLLATE NOCASE NOT NULL, "
                               "kind INTEGER NOT NULL, value);"
                               "INSERT INTO preferences VALUES ('key1', 0, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case Damage::RowsMissingFromTheKeyIndex: {
        // The rows read, but the key's index does not know them: a deleted
        // save would stay, a saved one would appear twice.
        {
            auto store = open(file_);
            store->setInt("key1", 1);
        }
        // The key index of an empty table swapped in: every page is still
        // used once, so only the full check sees it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "CREATE TABLE other (key TEXT PRIMARY KEY NOT NULL)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Gives 0 when there is no such index. No real root page has that number, so the
        // assertions below catch a wrong name before the swap is written.
        auto rootOf = [&](const char* index) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, index, -1, SQLITE_STATIC);
            const std::int64_t root = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
            sqlite3_finalize(st);
            return root;
        };
        // SQLite gives this name to the index it makes by itself for a table's PRIMARY KEY.
        const auto ours = rootOf("sqlite_autoindex_preferences_1");
        const auto theirs = rootOf("sqlite_autoindex_other_1");
        ASSERT_NE(ours, 0);
        ASSERT_NE(theirs, 0);
        // The schema table refuses updates until writable_schema is on. Both rows are changed:
        // with roots 3 and 5, say, the preferences index moves to 5 and the other to 3. Changing
        // just one would leave a page used twice and another not at all, which a lighter check
        // could notice.
        const std::string swap = "PRAGMA writable_schema = ON;"
                                 "UPDATE sqlite_master SET rootpage = " +
                                 std::to_string(theirs) +
                                 " WHERE name = 'sqlite_autoindex_preferences_1';"
                                 "UPDATE sqlite_master SET rootpage = " +
                                 std::to_string(ours) + " WHERE name = 'sqlite_autoindex_other_1';";
        ASSERT_EQ(sqlite3_exec(db, swap.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case Damage::TableNamedInAnotherCase:
    case Damage::AViewOfThatName: {
        // SQLite's names ignore case: this is the table "preferences" too.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        // The view has the right column names and even a row, but a view cannot be inserted into.
        // The table matches by name once case is ignored, but has no column called "key".
        const char* sql = GetParam() == Damage::AViewOfThatName
                              ? "CREATE VIEW preferences AS SELECT 'key1' AS key, 0 AS kind, 1 AS value"
                              : "CREATE TABLE PREFERENCES (tey TEXT PRIMARY KEY, kind INTEGER, value)";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    case Damage::TableWithoutUniqueKey: {
        // Its rows read fine, but no row could ever be saved into it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE preferences (key TEXT, kind INTEGER, value);"
                               "INSERT INTO preferences VALUES ('key1', 0, 1)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    }
    // Taken once the branch has closed its connections and streams, so the bytes are final.
    // Clearing the log drops what a branch's own store may have written.
    const std::string damaged = bytesOf(file_);
    log_.clear();

    auto store = open(file_);
    EXPECT_FALSE(store->inMemoryOnly());
    EXPECT_TRUE(log_.containsError("set aside"));
    // "not an error" is SQLite's text for a result of OK. Finding it would mean the message was
    // fetched after a later, successful call had replaced the failure.
    EXPECT_FALSE(log_.contains("not an error")) << "the real reason is named";
    if (GetParam() == Damage::TableWithoutUniqueKey) {
        // An upsert needs a unique index on the column it names, so SQLite refuses the statement
        // itself, before any row is written.
        EXPECT_TRUE(log_.containsError("ON CONFLICT clause does not match"));
    }
    EXPECT_FALSE(store->hasKey("key1"));
    const auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(bytesOf(aside[0].string()), damaged); // kept as it was, byte for byte, for a look later

    store->setInt("fresh", 1);
    ASSERT_TRUE(store->commit());
    // Destroying the store closes the replacement file, so the next open judges what is on disk. A
    // replacement that was itself faulty would be set aside again and log an error.
    store.reset();
    log_.clear();
    auto again = open(file_);
    EXPECT_EQ(again->getInt("fresh"), 1);
    EXPECT_EQ(log_.errorCount(), 0u);
}

// A new kind needs an entry here as well as in nameOf and in the switch of the test. One that is
// left out here simply never runs.
INSTANTIATE_TEST_SUITE_P(Kinds, PreferencesDamageTest,
                         ::testing::Values(Damage::Garbage, Damage::TruncatedDatabase, Damage::ForeignTable,
                                           Damage::TableWithoutUniqueKey, Damage::KeysOfAnotherCollation,
                                           Damage::RowsMissingFromTheKeyIndex,
                                           Damage::TableNamedInAnotherCase, Damage::AViewOfThatName,
                                           Damage::BrokenIndex),
                         [](const ::testing::TestParamInfo<Damage>& info) { return nameOf(info.param); });

TEST_F(PreferencesStoreTest, WhatAFilesSchemaAddsNeverRunsWhenTheGameSaves) {
    // A store of the right shape with a trigger put in by someone else: it
    // would wipe every save and leave a mark.
    fs::create_directories(fs::path(file_).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    // The row is inserted before the trigger exists, so the setup does not fire it. Afterwards any
    // insert into preferences would delete "best" and the new row alike and add a row to marks,
    // which gives two separate signs that it ran.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
                     "CREATE TABLE marks (n);"
                     "INSERT INTO preferences VALUES ('best', 0, 77);"
                     "CREATE TRIGGER wipe AFTER INSERT ON preferences BEGIN "
                     "DELETE FROM preferences; INSERT INTO marks VALUES (1); END;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    {
        auto store = open(file_);
        EXPECT_EQ(store->getInt("best"), 77);
        store->setInt("new", 1);
        ASSERT_TRUE(store->commit());
    }
    EXPECT_EQ(peek("best"), 77);
    EXPECT_EQ(peek("new"), 1);
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM marks", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 0) << "the trigger ran";
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(PreferencesStoreTest, ADamagedFileWithAWalBesideItStillGivesAHealthyFreshStore) {
    // A crash leaves a file and its WAL; then the file itself is damaged.
    const std::string crashed = (dir_ / "crashed.db").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(crashed.c_str(), &db), SQLITE_OK);
        // The WAL ends up holding one changed data page, not the first page.
        ASSERT_EQ(
            sqlite3_exec(
                db,
                "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                "CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value);"
                "INSERT INTO preferences VALUES ('old', 0, 1);"
                "PRAGMA wal_checkpoint(TRUNCATE);"
                "UPDATE preferences SET value = 2 WHERE key = 'old';",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
        // The checkpoint moved everything into the database and emptied the WAL, and automatic
        // checkpoints are off, so what it holds now comes from the UPDATE alone.
        ASSERT_GT(fs::file_size(crashed + "-wal"), 0u);
        fs::create_directories(fs::path(file_).parent_path());
        // Copied while the connection is still open: closing the last connection would fold the
        // WAL into the database and delete it.
        fs::copy_file(crashed + "-wal", file_ + "-wal");
        sqlite3_close(db);
    }
    std::ofstream(file_, std::ios::binary) << std::string(8192, '\x5a');

    auto store = open(file_);
    EXPECT_TRUE(log_.containsError("set aside"));
    // Replayed into the fresh file, the old WAL would damage it too.
    EXPECT_FALSE(store->inMemoryOnly());
    EXPECT_FALSE(store->hasKey("old"));
    EXPECT_EQ(setAside().size(), 1u);
    store->setInt("new", 2);
    store.reset();
    log_.clear();
    auto again = open(file_);
    EXPECT_EQ(again->getInt("new"), 2);
    EXPECT_FALSE(again->hasKey("old"));
    EXPECT_EQ(log_.errorCount(), 0u);
}

TEST_F(PreferencesStoreTest, TwoDamagedFilesInARowAreBothKept) {
    fs::create_directories(fs::path(file_).parent_path());
    // The second round overwrites the healthy store left by the first with new rubbish. The two
    // opens follow each other within moments, so the name given to a set-aside file must stay
    // unique even then, or the second would replace the first.
    for (int round = 0; round < 2; ++round) {
        std::ofstream(file_, std::ios::binary)
            << "this is not a database, round " << round << std::string(2000, 'x');
        auto store = open(file_);
        EXPECT_FALSE(store->inMemoryOnly());
    }
    EXPECT_EQ(setAside().size(), 2u);
}

TEST_F(PreferencesStoreTest, AnUnusableFolderFallsBackToMemory) {
    // A regular file where the folder should be: no one can create it, not even root.
    fs::create_directories(dir_);
    std::ofstream(dir_ / "save") << "a file, not a folder";
    auto store = open(file_);
    EXPECT_TRUE(store->inMemoryOnly());
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::Unavailable);
    EXPECT_TRUE(log_.containsError("in memory"));
    store->setInt("a", 3);
    EXPECT_EQ(store->getInt("a"), 3);
    // In memory-only mode commit() returns true and clears the dirty mark although nothing reaches
    // a disk. Callers must ask inMemoryOnly() or problem() to learn whether changes will last.
    EXPECT_TRUE(store->commit());
    EXPECT_FALSE(store->dirty());
    EXPECT_TRUE(fs::is_regular_file(dir_ / "save"));
}

TEST_F(PreferencesStoreTest, AReadOnlyFolderFallsBackToMemory) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    // The folder can still be listed and entered, but no file can be made in it. The rights are
    // given back at the end of the test because the fixture restores only dir_ itself.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    auto store = open((locked / "prefs.db").string());
    EXPECT_TRUE(store->inMemoryOnly());
    EXPECT_TRUE(log_.containsError("in memory"));
    store->setString("s", "kept");
    EXPECT_EQ(store->getString("s"), "kept");
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(PreferencesStoreTest, AReadOnlyFileKeepsItsValuesInMemory) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only files";
    }
    {
        auto store = open(file_);
        store->setInt("best", 77);
    }
    fs::permissions(file_, fs::perms::owner_read);
    auto store = open(file_);
    EXPECT_TRUE(store->inMemoryOnly());
    EXPECT_EQ(store->getInt("best"), 77);
    // A file that cannot be written is not a damaged one: it must stay in place, or the player's
    // saves would vanish from the game.
    EXPECT_TRUE(setAside().empty());
}

using enginetest::FileSizeLimit;

TEST_F(PreferencesStoreTest, AFileThatCannotBeOpenedForWritingStillShowsItsValues) {
    {
        auto store = open(file_);
        store->setInt("GamesPlayed", 41);
        store->setString("PlayerName", "Ann");
    }
    const std::string before = [&] {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    // Declared outside the block so that the store outlives the limit. Only the opening happens
    // under it; the store then stays in memory even though the file could be written again.
    std::unique_ptr<PreferencesStore> store;
    {
        // Not even the WAL's shared-memory file can be made beside it (a
        // read-only folder does the same to a player who is not root).
        FileSizeLimit full(0);
        store = open(file_);
    }
    EXPECT_TRUE(store->inMemoryOnly());
    // Said as what it is, not as "disk I/O error (4874)" alone.
    EXPECT_EQ(store->problem(), PreferencesStore::Problem::DiskFull);
    EXPECT_EQ(store->getInt("GamesPlayed"), 41) << "the saves are shown, not zeroes";
    EXPECT_EQ(store->getString("PlayerName"), "Ann");
    EXPECT_TRUE(log_.containsError("its values are read, but changes are not saved"));
    EXPECT_TRUE(log_.containsError("the disk is full")) << log_.entries().back().text;
    EXPECT_TRUE(setAside().empty()) << "nothing is wrong with the file itself";
    store->setInt("GamesPlayed", 42);
    EXPECT_TRUE(store->commit());
    // commit() has just reported success, so this flag for the whole process is what records that
    // a change will not be kept.
    EXPECT_TRUE(PreferencesStore::changesLostInProcess());
    // The destructor commits too, so the file is compared only after it has run.
    store.reset();
    std::ifstream in(file_, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), before);
    EXPECT_EQ(peek("GamesPlayed"), 41);
}

TEST_F(PreferencesStoreTest, ASecondCopyOnTheFolderShowsTheSavesButWritesNothing) {
    {
        auto store = open(file_);
        store->setInt("GamesPlayed", 41);
        store->setString("PlayerName", "Ann");
    }
    // The store above must be gone first, as this process would otherwise still hold the folder's
    // lock. The constructor waits for the other process to report on its store, so there is no
    // race with the open below.
    FolderHolder first(file_);
    ASSERT_TRUE(first.holding());
    {
        auto second = open(file_);
        EXPECT_TRUE(second->inMemoryOnly());
        EXPECT_EQ(second->problem(), PreferencesStore::Problem::AnotherCopy);
        EXPECT_EQ(second->getInt("GamesPlayed"), 41) << "the saves are shown";
        EXPECT_EQ(second->getString("PlayerName"), "Ann");
        EXPECT_TRUE(
            log_.containsError("another copy of the game (process " + std::to_string(first.pid()) + ")"));
        EXPECT_TRUE(log_.containsError("saves nothing"));
        EXPECT_FALSE(log_.contains("cannot be used")) << "one clear line, not two";
        second->setInt("GamesPlayed", 42);
        EXPECT_TRUE(second->commit());
        EXPECT_TRUE(PreferencesStore::changesLostInProcess()) << "the exit code is to say so";
    }
    EXPECT_EQ(peek("GamesPlayed"), 41) << "the first copy's saves stay as it wrote them";
    first.stop();

    // Once the first copy is gone, the next start writes again.
    log_.clear();
    auto next = open(file_);
    EXPECT_EQ(next->problem(), PreferencesStore::Problem::None);
    next->setInt("GamesPlayed", 42);
    EXPECT_TRUE(next->commit());
    EXPECT_EQ(peek("GamesPlayed"), 42);
    EXPECT_EQ(log_.errorCount(), 0u);
}

TEST_F(PreferencesStoreTest, TwoStoresOfOneProcessOnOneFolderBothWrite) {
    auto a = open(file_);
    // Another file in the same folder: the lock covers the folder and is shared within a process,
    // so the second store must not take the first for another copy of the game.
    auto b = open((fs::path(file_).parent_path() / "other.db").string());
    EXPECT_EQ(a->problem(), PreferencesStore::Problem::None);
    EXPECT_EQ(b->problem(), PreferencesStore::Problem::None);
    b->setInt("k", 1);
    EXPECT_TRUE(b->commit());
    EXPECT_EQ(log_.errorCount(), 0u);
}

TEST_F(PreferencesStoreTest, MemoryStoreWritesNoFile) {
    auto store = open(":memory:");
    // inMemoryOnly() reports a fallback after a failure. Memory that was asked for by name is not
    // one, so it is false here and no error is logged.
    EXPECT_FALSE(store->inMemoryOnly());
    store->setInt("a", 1);
    EXPECT_TRUE(store->commit());
    EXPECT_FALSE(fs::exists(":memory:"));
    EXPECT_EQ(log_.errorCount(), 0u);
}

} // namespace
