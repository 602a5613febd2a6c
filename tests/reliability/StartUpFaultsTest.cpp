// The game started on a data folder it cannot write, a full disk, a store
// replaced by garbage, a damaged text table and a settings file without one
// of its fields: it either starts with a clear log line or refuses with a
// clear message, never crashes, and loses nothing silently.

#include "GameProcessTest.hpp"

#include "localisation/GTXTPacker.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>

namespace glintway::reliability {
namespace {

using namespace std::chrono_literals;

class StartUpFaultsTest : public GameProcessTest {
protected:
    // Ended by itself, with 0, with the 1 of an error it logged or with the
    // 3 of progress it could not save: no crash.
    void expectNoCrash(const ChildProcess& child) const {
        ASSERT_TRUE(status_.has_value()) << "the game did not end";
        EXPECT_TRUE(status_->exited) << "ended by signal " << status_->signal << ":\n" << child.err();
        EXPECT_TRUE(status_->code == 0 || status_->code == 1 || status_->code == kExitNotSaved)
            << "exit " << status_->code << ":\n"
            << child.err();
    }

    // The run lines' "played" column goes on from `from`.
    static void expectPlayedFrom(const ChildProcess& child, int from, int runs) {
        std::vector<int> expected;
        for (int i = 1; i <= runs; ++i) {
            expected.push_back(from + i);
        }
        EXPECT_EQ(playedColumn(child), expected) << child.err();
    }

    // A store that a kill left with its log (-wal) not yet folded in.
    Counters killedMidPlay() {
        ChildProcess game({gameArgs({"--runs", "1000000", "--seed", "5", "--miss-after", "0-3"}), {}, false});
        for (int i = 0; i < 20; ++i) {
            EXPECT_TRUE(game.pumpUntilLine("run " + std::to_string(i + 1) + " ", 30s));
        }
        game.kill(SIGKILL);
        (void)game.waitFor(30s);
        const auto said = parseSaved(game.lines("saved "));
        EXPECT_TRUE(said.has_value());
        EXPECT_TRUE(fs::exists(storeFile().string() + "-wal"));
        // What is on the disk: at least what the game said, and maybe a commit
        // the writer made after its last report. Read from a copy, so the log
        // stays as the kill left it.
        const fs::path copy = scratch_ / "peek";
        fs::create_directories(copy);
        for (const char* suffix : {"", "-wal"}) {
            fs::copy_file(storeFile().string() + suffix,
                          copy / (GameStart::kPreferencesFile + std::string(suffix)),
                          fs::copy_options::overwrite_existing);
        }
        const Counters stored = readStore(copy / GameStart::kPreferencesFile).counters();
        fs::remove_all(copy);
        EXPECT_GE(stored.gamesPlayed, said.value_or(Counters{}).gamesPlayed);
        return stored;
    }
};

// --- A data folder that cannot be written -------------------------------------------------

enum class Before { CleanStore, StoreAfterAKill, NoStore };

std::string nameOf(Before b) {
    switch (b) {
    case Before::CleanStore:
        return "CleanStore";
    case Before::StoreAfterAKill:
        return "StoreAfterAKill";
    case Before::NoStore:
        return "NoStore";
    }
    return "Unknown";
}

// The test's name and its parameter read the same in ctest, so a case reruns by name.
void PrintTo(Before b, std::ostream* os) {
    *os << nameOf(b);
}

class ReadOnlyFolderTest : public StartUpFaultsTest, public ::testing::WithParamInterface<Before> {};

TEST_P(ReadOnlyFolderTest, TheGameStartsSaysSoAndShowsWhatWasSaved) {
    Counters saved;
    switch (GetParam()) {
    case Before::CleanStore:
        saved = firstRuns();
        break;
    case Before::StoreAfterAKill:
        firstRuns();
        saved = killedMidPlay();
        break;
    case Before::NoStore:
        fs::create_directories(data());
        break;
    }
    // Every file and folder in it (the kept runs' folder too) read-only.
    constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms kFolder =
        kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(data())) {
        if (e.is_directory()) {
            continue;
        }
        files[e.path()] = fileBytes(e.path());
        fs::permissions(e.path(), kReadOnly);
    }
    for (const auto& e : fs::recursive_directory_iterator(data())) {
        if (e.is_directory()) {
            fs::permissions(e.path(), kFolder);
        }
    }
    fs::permissions(data(), kFolder);

    // As "nobody" when this is root: root writes where others may not. A
    // copy of the game in the scratch folder, which "nobody" may reach
    // wherever the build is.
    const std::string program = gameWithOwnAssets();
    auto game = run({gameArgs({"--runs", "2", "--seed", "3", "--miss-after", "2"}, program), {}, true});
    expectNoCrash(*game);
    EXPECT_EQ(status_->code, kExitNotSaved) << "the exit code says the progress was not saved";
    EXPECT_NE(game->err().find("glintway: error: progress was not saved"), std::string::npos) << game->err();
    if (GetParam() == Before::NoStore) {
        EXPECT_NE(game->err().find("preferences: cannot open " + storeFile().string()), std::string::npos)
            << game->err();
    } else {
        EXPECT_NE(game->err().find("preferences: cannot write " + storeFile().string()), std::string::npos)
            << game->err();
    }
    EXPECT_NE(game->err().find("changes are kept in memory for this session"), std::string::npos)
        << game->err();
    // The saves were read, so the games played go on from them.
    expectPlayedFrom(*game, saved.gamesPlayed, 2);
    EXPECT_TRUE(game->lines("saved ").empty()) << "nothing can have been saved";
    // And nothing in the folder changed.
    std::map<fs::path, std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(data())) {
        if (!e.is_directory()) {
            after[e.path()] = fileBytes(e.path());
        }
    }
    EXPECT_TRUE(after == files);
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyFolderTest,
                         ::testing::Values(Before::CleanStore, Before::StoreAfterAKill, Before::NoStore),
                         [](const auto& info) { return nameOf(info.param); });

// --- A full disk --------------------------------------------------------------------------

class FullDiskTest : public StartUpFaultsTest, public ::testing::WithParamInterface<rlim_t> {};

TEST_P(FullDiskTest, WhatCannotBeSavedIsSaidAndWhatWasSavedStays) {
    const Counters before = firstRuns();
    constexpr int kRuns = 12;
    auto game = run({gameArgs({"--runs", std::to_string(kRuns), "--seed", "4", "--miss-after", "0-3"}),
                     GetParam(), false});
    expectNoCrash(*game);
    const auto said = parseSaved(game->lines("saved "));
    const std::vector<int> played = playedColumn(*game);
    ASSERT_EQ(played.size(), static_cast<std::size_t>(kRuns)) << game->err();
    EXPECT_EQ(played.front(), before.gamesPlayed + 1) << "the saves were read";

    // With room again: the store is whole and holds all it was said to hold.
    const Store store = readStore(storeFile());
    ASSERT_EQ(store.integrity, "ok");
    const Counters now = store.counters();
    EXPECT_GE(now.gamesPlayed, said ? said->gamesPlayed : before.gamesPlayed);
    EXPECT_GE(now.gamesPlayed, before.gamesPlayed);
    if (now.gamesPlayed < played.back()) {
        // Not all could be written: the log says so, in words.
        const std::string& err = game->err();
        EXPECT_TRUE(err.find("changes are not saved") != std::string::npos ||
                    err.find("are lost") != std::string::npos)
            << err;
        EXPECT_EQ(status_->code, kExitNotSaved);
    } else {
        EXPECT_EQ(status_->code, 0) << game->err();
    }
    EXPECT_TRUE(filesStartingWith(std::string(GameStart::kPreferencesFile) + ".damaged").empty());
    std::int32_t best = 0;
    std::size_t errors = 0;
    EXPECT_EQ(profileCheck(data(), best, errors), 0) << "the profile's digests still verify";
    EXPECT_EQ(best, now.gold);

    // And the next start saves again.
    auto next = run({gameArgs({"--runs", "1", "--seed", "5", "--miss-after", "1"}), {}, false});
    EXPECT_EQ(status_->code, 0) << next->err();
    EXPECT_EQ(readStore(storeFile()).counters().gamesPlayed, now.gamesPlayed + 1);
}

// No file can grow at all; the WAL's shared memory (32 KiB) cannot be made;
// it can, but the log fills after a few commits; a few more.
INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest, ::testing::Values(0, 16384, 33000, 45000),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// --- The store replaced by garbage --------------------------------------------------------

enum class Garbage { RandomBytes, Text, PagesOverwritten, HeaderOnly };

std::string nameOf(Garbage g) {
    switch (g) {
    case Garbage::RandomBytes:
        return "RandomBytes";
    case Garbage::Text:
        return "Text";
    case Garbage::PagesOverwritten:
        return "PagesOverwritten";
    case Garbage::HeaderOnly:
        return "HeaderOnly";
    }
    return "Unknown";
}

void PrintTo(Garbage g, std::ostream* os) {
    *os << nameOf(g);
}

class GarbageStoreTest : public StartUpFaultsTest, public ::testing::WithParamInterface<Garbage> {};

TEST_P(GarbageStoreTest, IsSetAsideWholeAndTheGameStartsAfresh) {
    firstRuns();
    std::string bytes = fileBytes(storeFile());
    std::mt19937 random(77);
    switch (GetParam()) {
    case Garbage::RandomBytes:
        bytes.assign(8192, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        break;
    case Garbage::Text:
        bytes = "these are not the saves you are looking for\n";
        break;
    case Garbage::PagesOverwritten:
        // The header stays: it still looks like a database.
        for (std::size_t i = 100; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(random());
        }
        break;
    case Garbage::HeaderOnly:
        bytes.resize(100);
        break;
    }
    fs::remove(storeFile().string() + "-wal");
    fs::remove(storeFile().string() + "-shm");
    std::ofstream(storeFile(), std::ios::binary | std::ios::trunc) << bytes;

    auto game = run({gameArgs({"--runs", "2", "--seed", "6", "--miss-after", "1"}), {}, false});
    expectNoCrash(*game);
    EXPECT_EQ(status_->code, 1) << "it logged the damage";
    EXPECT_NE(game->err().find("is damaged"), std::string::npos) << game->err();
    EXPECT_NE(game->err().find("set aside as"), std::string::npos) << game->err();
    // Nothing is thrown away: the damaged file is kept as it was.
    const auto aside = filesStartingWith(std::string(GameStart::kPreferencesFile) + ".damaged-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fileBytes(aside.front()), bytes);
    expectPlayedFrom(*game, 0, 2);
    const Store store = readStore(storeFile());
    EXPECT_EQ(store.integrity, "ok");
    EXPECT_EQ(store.counters().gamesPlayed, 2);
    std::int32_t best = 0;
    std::size_t errors = 0;
    EXPECT_EQ(profileCheck(data(), best, errors), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GarbageStoreTest,
                         ::testing::Values(Garbage::RandomBytes, Garbage::Text, Garbage::PagesOverwritten,
                                           Garbage::HeaderOnly),
                         [](const auto& info) { return nameOf(info.param); });

// --- A damaged text table -----------------------------------------------------------------

TEST_F(StartUpFaultsTest, ADamagedTextTableIsNamedAndTheGamePlaysWithoutTexts) {
    const std::string program = gameWithOwnAssets();
    const fs::path table = ownAssets() / "loc" / "loc_en";
    const std::string good = fileBytes(table);
    std::mt19937 random(3);
    std::string noise(good.size(), '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // Random bytes; nothing; the table cut in half; its gzip intact but the
    // text inside scrambled.
    std::string flipped = good;
    for (std::size_t i = 20; i + 8 < flipped.size(); i += 7) {
        flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    }
    // A valid table whose text unpacks to 256 MiB from 256 KB: refused while
    // it unpacks, not after taking the memory.
    const std::vector<std::uint8_t> bomb =
        GTXTPacker::Pack("id\tval\n" + std::string(std::size_t{256} << 20, 'z'), 0x9c, 0x31);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"random bytes", noise},
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"bytes flipped", flipped},
        {"unpacks to 256 MiB", std::string(bomb.begin(), bomb.end())}};
    for (const auto& [name, bytes] : cases) {
        std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
        auto game = run({gameArgs({"--runs", "1", "--seed", "2", "--miss-after", "1"}, program), {}, false});
        SCOPED_TRACE(name);
        expectNoCrash(*game);
        EXPECT_EQ(status_->code, 1);
        EXPECT_NE(game->err().find("Texts: the table \"loc/loc_en\" cannot be read"), std::string::npos)
            << game->err();
        EXPECT_EQ(game->lines("run 1 ").size(), 1u) << "the game is played all the same";
        if (name == "unpacks to 256 MiB") {
            EXPECT_NE(game->err().find("larger than the 1048576 bytes allowed"), std::string::npos)
                << game->err();
        }
    }
}

// --- The settings file without one of its fields ------------------------------------------

TEST_F(StartUpFaultsTest, ASettingsFileWithoutAFieldStopsTheStartNamingIt) {
    const std::string program = gameWithOwnAssets();
    const fs::path file = ownAssets() / "settings.json";
    const nlohmann::json good = nlohmann::json::parse(fileBytes(file));
    const std::vector<std::pair<std::string, std::string>> missing{{"/salts/name", "salts.name"},
                                                                   {"/facebook/appId", "facebook.appId"},
                                                                   {"/ads", "ads.enabled"},
                                                                   {"/shareImages", "shareImages"},
                                                                   {"/store/gamePage", "store.gamePage"}};
    for (const auto& [pointer, field] : missing) {
        nlohmann::json edited = good;
        const nlohmann::json::json_pointer p(pointer);
        edited[p.parent_pointer()].erase(p.back());
        std::ofstream(file, std::ios::trunc) << edited.dump(2);
        auto game = run({gameArgs({"--runs", "1", "--miss-after", "1"}, program), {}, false});
        SCOPED_TRACE(field);
        ASSERT_TRUE(status_.has_value());
        EXPECT_TRUE(status_->exited);
        EXPECT_EQ(status_->code, 1);
        EXPECT_NE(
            game->err().find("glintway: error: " + file.string() + ": setting \"" + field + "\" is missing"),
            std::string::npos)
            << game->err();
        EXPECT_TRUE(game->lines("run ").empty()) << "no game without its settings";
    }
}

// --- A data folder whose name reads as an SQLite address -----------------------------------

TEST_F(StartUpFaultsTest, ADataFolderNamedLikeAnSqliteUriKeepsItsSavesOnTheDisk) {
    // Relative, as a player would type it: SQLite took "file:..." for a URI
    // and saved into memory.
    const std::string folder = "file:d?mode=memory";
    auto args = gameArgs({"--runs", "2", "--seed", "8", "--miss-after", "1"});
    const auto at = std::find(args.begin(), args.end(), data().string());
    ASSERT_NE(at, args.end());
    *at = folder;
    for (int start = 1; start <= 2; ++start) {
        auto game = run({args, {}, false, {}, {}, scratch_.string()});
        ASSERT_TRUE(status_.has_value());
        EXPECT_EQ(status_->code, 0) << game->err();
        EXPECT_EQ(playedColumn(*game), (std::vector<int>{2 * start - 1, 2 * start})) << "the saves were kept";
    }
    const Store store = readStore(scratch_ / folder / GameStart::kPreferencesFile);
    EXPECT_EQ(store.integrity, "ok");
    EXPECT_EQ(store.counters().gamesPlayed, 4);
}

// --- No display -----------------------------------------------------------------------------

#ifdef GLINTWAY_TEST_HAVE_SDL
TEST_F(StartUpFaultsTest, WithoutADisplayTheGameSaysSoUnlessHeadlessOrADriverIsNamed) {
    const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    const std::vector<std::string> window{gameBinary(), "--frames", "3", "--data-dir", data().string()};
    // Nothing set: refused before SDL starts.
    auto plain = run({window, {}, false, noDisplay}, 30s);
    ASSERT_TRUE(status_.has_value());
    EXPECT_TRUE(status_->exited);
    EXPECT_EQ(status_->code, 1);
    EXPECT_NE(plain->err().find("glintway: error: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
              std::string::npos)
        << plain->err();
    EXPECT_FALSE(fs::exists(storeFile())) << "no game was started";

    // A display named but not there: SDL would fall back to drawing nowhere.
    // SDL starts here, and D-Bus, which it loads, leaks at exit by design:
    // not this test's subject in a sanitized build.
    std::string asan = "detect_leaks=0";
    if (const char* options = std::getenv("ASAN_OPTIONS"); options != nullptr && *options != '\0') {
        asan = std::string(options) + ":" + asan;
    }
    auto gone = run({window,
                     {},
                     false,
                     noDisplay,
                     {"DISPLAY=:97", "XDG_RUNTIME_DIR=" + scratch_.string(), "ASAN_OPTIONS=" + asan}},
                    30s);
    ASSERT_TRUE(status_.has_value());
    EXPECT_TRUE(status_->exited);
    EXPECT_EQ(status_->code, 1);
    EXPECT_NE(gone->err().find("glintway: error: no display"), std::string::npos) << gone->err();

    // Headless needs none.
    std::vector<std::string> headless = window;
    headless.insert(headless.begin() + 1, "--headless");
    run({headless, {}, false, noDisplay}, 30s);
    ASSERT_TRUE(status_.has_value());
    EXPECT_EQ(status_->code, 0);
}
#endif

// --- Something else where the settings file should be -------------------------------------

TEST_F(StartUpFaultsTest, WhateverStandsForTheSettingsFileTheStartEndsAtOnceNamingIt) {
    const std::string program = installedGame();
    const fs::path file = installedAssets() / "settings.json";
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"is a pipe",
         [&] {
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
        {"is a folder",
         [&] {
             fs::create_directories(file);
         }},
        {"is a device",
         [&] {
             fs::create_symlink("/dev/zero", file);
         }},
        {"too large",
         [&] {
             std::ofstream(file) << std::string(1 << 20, ' ') << "{}";
         }},
        // An install without it does not take the build tree's instead.
        {"cannot be opened",
         [] {
         }},
    };
    for (const auto& [says, make] : cases) {
        SCOPED_TRACE(says);
        std::error_code ec;
        fs::remove_all(file, ec);
        make();
        auto game = run({gameArgs({"--runs", "1", "--miss-after", "1"}, program), {}, false}, 30s);
        ASSERT_TRUE(status_.has_value()) << "the start hung";
        EXPECT_TRUE(status_->exited);
        EXPECT_EQ(status_->code, 1);
        EXPECT_NE(game->err().find("glintway: error: " + file.string() + ": " + says), std::string::npos)
            << game->err();
        EXPECT_TRUE(game->lines("run ").empty()) << "no game without its settings";
    }
}

} // namespace
} // namespace glintway::reliability
