#pragma once

#include "ChildProcess.hpp"

#include "app/GameStart.hpp"
#include "app/HeadlessRunner.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace glintway::reliability {

namespace fs = std::filesystem;

// Runs the real game (the glintway program of this build) headless on a data
// folder of its own, and looks at what it leaves there: the preferences file
// read straight through SQLite, and the profile checked the way the game
// checks it at start-up.
class GameProcessTest : public ::testing::Test {
public:
    using Counters = HeadlessRunner::Counters;

    // The game's exit code when it ran but could not save the player's progress.
    static constexpr int kExitNotSaved = 3;

    // What a store file holds, read by a connection of its own.
    struct Store {
        bool opened = false;
        std::string integrity; // "ok" when PRAGMA integrity_check passes
        std::map<std::string, std::string> values;

        [[nodiscard]] std::int32_t number(const std::string& key) const {
            const auto it = values.find(key);
            return it == values.end() ? 0 : std::stoi(it->second);
        }
        [[nodiscard]] Counters counters() const {
            Counters c;
            c.gamesPlayed = number("GamesPlayed");
            c.hiScore = number("HiScore");
            c.gold = number("Gold");
            c.launches = number("SystemCounter");
            c.loads = number("counter");
            return c;
        }
    };

protected:
    GameProcessTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-reliability-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        scratch_ = pattern;
        // Open to "nobody" too, for the runs that drop to it.
        fs::permissions(scratch_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }

    ~GameProcessTest() override {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(scratch_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(scratch_, ec);
        GameSettings::resetForTests();
    }

    [[nodiscard]] static std::string gameBinary() { return GLINTWAY_BINARY; }
    [[nodiscard]] fs::path data() const { return scratch_ / "data"; }
    [[nodiscard]] fs::path storeFile() const { return data() / GameStart::kPreferencesFile; }

    // The game's command line: headless autoplay on the data folder, with
    // the report of what it saved.
    [[nodiscard]] std::vector<std::string> gameArgs(std::initializer_list<std::string> extra,
                                                    const std::string& program = gameBinary()) const {
        std::vector<std::string> args{program,    "--headless", "--autoplay",    "--no-ads", "--persist",
                                      "--report", "--data-dir", data().string(), "--lang",   "en"};
        args.insert(args.end(), extra);
        return args;
    }

    // Runs the game to its end (at most `timeout`).
    std::unique_ptr<ChildProcess> run(ChildProcess::Options options,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(90)) {
        auto child = std::make_unique<ChildProcess>(options);
        status_ = child->waitFor(timeout);
        return child;
    }

    // Plays a few whole runs on a fresh data folder: the profile is made.
    Counters firstRuns(int runs = 3) {
        auto child = run(
            {gameArgs({"--runs", std::to_string(runs), "--seed", "7", "--miss-after", "2-5"}), {}, false});
        EXPECT_TRUE(status_ && status_->exited && status_->code == 0) << child->err();
        return readStore(storeFile()).counters();
    }

    // "saved GamesPlayed=1 HiScore=2 ..." as counters.
    [[nodiscard]] static std::optional<Counters> parseSaved(const std::vector<std::string>& savedLines) {
        if (savedLines.empty()) {
            return std::nullopt;
        }
        std::map<std::string, std::int32_t> v;
        std::istringstream words(savedLines.back());
        std::string word;
        while (words >> word) {
            if (const auto eq = word.find('='); eq != std::string::npos) {
                v[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
            }
        }
        Counters c;
        c.gamesPlayed = v["GamesPlayed"];
        c.hiScore = v["HiScore"];
        c.gold = v["Gold"];
        c.launches = v["SystemCounter"];
        c.loads = v["counter"];
        return c;
    }

    // The "played" column of the run lines ("run N score S ... played G best H ...").
    [[nodiscard]] static std::vector<int> playedColumn(const ChildProcess& child) {
        std::vector<int> out;
        for (const std::string& line : child.lines("run ")) {
            std::istringstream words(line);
            std::string word;
            while (words >> word) {
                if (word == "played" && words >> word) {
                    out.push_back(std::stoi(word));
                }
            }
        }
        return out;
    }

    static Store readStore(const fs::path& file) {
        Store s;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return s;
        }
        s.opened = true;
        auto each = [&](const char* sql, auto&& row) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    row(st);
                }
            }
            sqlite3_finalize(st);
        };
        auto text = [](sqlite3_stmt* st, int column) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            return t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, column)))
                                : std::string();
        };
        each("PRAGMA integrity_check", [&](sqlite3_stmt* st) { s.integrity += text(st, 0); });
        each("SELECT key, value FROM preferences",
             [&](sqlite3_stmt* st) { s.values[text(st, 0)] = text(st, 1); });
        sqlite3_close(db);
        return s;
    }

    // The profile check the game makes at start-up (Sys::Load) over the
    // file, in this process: 0 when the digests verify. `best` gets the
    // best score it leaves, `errors` what the store logged.
    static std::int32_t profileCheck(const fs::path& dataFolder, std::int32_t& best, std::size_t& errors) {
        GameSettings::load(
            (fs::path(GLINTWAY_TEST_ASSET_DIR) / std::string(GameSettings::kFileName)).string());
        OvGlobals::ResetClassState();
        engine::HeadlessPlatform platform;
        engine::WorldOptions o;
        o.paths.persistentDataPath = dataFolder.string();
        o.paths.assetsPath = GLINTWAY_TEST_ASSET_DIR;
        o.preferencesPath = (dataFolder / GameStart::kPreferencesFile).string();
        engine::World world(platform, o);
        const std::int32_t result = Sys::Load();
        best = OvGlobals::bestScore;
        world.shutdown();
        errors = world.log().errorCount();
        return result;
    }

    static std::string fileBytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Files beside the store that start with `prefix`.
    [[nodiscard]] std::vector<fs::path> filesStartingWith(const std::string& prefix) const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(data(), ec)) {
            if (e.path().filename().string().rfind(prefix, 0) == 0) {
                found.push_back(e.path());
            }
        }
        return found;
    }

    // A copy of the program beside a copy of the assets, which it then
    // finds beside itself: for runs on damaged assets.
    std::string gameWithOwnAssets() {
        const fs::path root = scratch_ / "install";
        fs::create_directories(root / "bin");
        fs::copy(GLINTWAY_TEST_ASSET_DIR, root / "assets", fs::copy_options::recursive);
        const fs::path program = root / "bin" / "glintway";
        std::error_code ec;
        fs::create_hard_link(gameBinary(), program, ec);
        if (ec) {
            fs::copy_file(gameBinary(), program);
        }
        return program.string();
    }
    [[nodiscard]] fs::path ownAssets() const { return scratch_ / "install" / "assets"; }

    // The program as installed: <prefix>/bin/glintway with its assets in
    // <prefix>/share/glintway.
    std::string installedGame() {
        const fs::path prefix = scratch_ / "prefix";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share");
        fs::copy(GLINTWAY_TEST_ASSET_DIR, installedAssets(), fs::copy_options::recursive);
        const fs::path program = prefix / "bin" / "glintway";
        std::error_code ec;
        fs::create_hard_link(gameBinary(), program, ec);
        if (ec) {
            fs::copy_file(gameBinary(), program);
        }
        return program.string();
    }
    [[nodiscard]] fs::path installedAssets() const { return scratch_ / "prefix" / "share" / "glintway"; }

    fs::path scratch_;
    std::optional<ChildProcess::Status> status_;
};

} // namespace glintway::reliability
