/*
 * Plays whole games headlessly and checks what outlives a run: the best score in the profile, the
 * run records on disk and the replays made from them. In the scene tests an AutoPlayer plays to a
 * chosen score, the game writes its record into the runs folder, and the test reads that folder
 * back through a RunArchive of its own or has the scene replay the run. The scene must be
 * restarted with a runs folder before a run whose record is wanted. The last two tests use
 * RunArchive alone, on folders under the system's temp path that they make and remove themselves.
 */
#include "SceneFixture.hpp"

#include "app/RunArchive.hpp"
#include "app/screens/ScreenParts.hpp"
#include "game/ScoreManager.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace glintway::apptest {
namespace {

namespace fs = std::filesystem;
using State = GameManager::GameState;

class ReplayTest : public SceneTest {
protected:
    // The whole game with its saves in a file and its runs kept beside them.
    void restartKeepingRuns(GlintwayScene::Options o = noAds()) {
        o.runsFolder = runs().string();
        restart(o, "saves.sqlite");
    }
    static fs::path runs() { return scratchFolder() / "runs"; }

    // A run the autoplayer plays to `points` and then misses.
    void autoplayRun(std::int32_t points) {
        // Steers one run from the menu to its game over panel, so the caller must have waited for
        // the menu first. A failed ASSERT in here returns from this helper only, and the calling
        // test carries on.
        auto& player = world().createObject("Steer").addComponent<AutoPlayer>();
        player.missAfter = points;
        player.runs = 1;
        player.replayDelay = 1e9f;
        ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
        // Switched off before the object goes, so from here on the test alone presses buttons.
        player.pressPlay = false;
        world().destroy(player.gameObject());
        // The state turns to over before the panel is up. Callers click the menu button next, and
        // click() fails on a button that is not shown.
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 240));
    }
};

TEST_F(ReplayTest, ANewBestIsTheProfilesAtOnceSoEveryScreenShowsOneBest) {
    GlintwayScene::Options o = noAds();
    o.autoplay = true;
    // Far above the 5 points waited for below, so the run is still going when the profile is
    // checked.
    o.missAfter = 1000;
    o.runs = 1;
    restart(o);
    // The profile starts with a best of 3, so the 5 points reached below beat an existing best
    // rather than an empty one.
    Sys::SaveBestScore(3);
    prefs().setInt("HiScore", 3);
    ASSERT_TRUE(stepUntil([&] { return scene.core.scoreManager->getScore() == 5; }, 60 * 120));
    step();
    // The run is not over, yet the profile already holds its best: a run cut
    // off now shows 5 in the menu and on the score screen alike.
    EXPECT_EQ(prefs().getInt("HiScore"), 5);
    EXPECT_EQ(prefs().getInt("Gold"), 5);
    EXPECT_EQ(OvGlobals::bestScore, 5);
    // And its digests check out, so the next launch keeps it.
    EXPECT_EQ(Sys::Load(), 0);
    EXPECT_EQ(OvGlobals::bestScore, 5);
}

// A new best is the profile's at once in memory, but reaches the disk only
// after the record of the run that made it: a run killed midway leaves the
// best it started from, which has its record.
TEST_F(ReplayTest, ANewBestReachesTheDiskOnlyAfterTheRecordOfItsRun) {
    restartKeepingRuns();
    const fs::path store = scratchFolder() / "saves.sqlite";
    // Reads a key through a second, read-only connection, which sees committed data only, while
    // prefs() answers from the running game. A missing row or a failed query gives -1, so an
    // expected 0 means that the row is there and holds 0.
    auto onDisk = [&](const char* key) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, key, -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) {
                value = sqlite3_column_int64(s, 0);
            }
        }
        // The statement has to be finalized before the close: sqlite3_close refuses a connection
        // that still has one. Finalizing a null statement, as after a failed prepare, does
        // nothing.
        sqlite3_finalize(s);
        sqlite3_close(db);
        return value;
    };
    waitForMenu();
    auto& player = world().createObject("Steer").addComponent<AutoPlayer>();
    // The run ends at 4 and the first checks are made at 3, while it is still on. autoplayRun
    // would not do here, as it returns only after the game is over.
    player.missAfter = 4;
    player.runs = 1;
    player.replayDelay = 1e9f;
    ASSERT_TRUE(stepUntil([&] { return scene.core.scoreManager->getScore() == 3; }, 60 * 240));
    step();
    EXPECT_EQ(prefs().getInt("HiScore"), 3);
    EXPECT_EQ(OvGlobals::bestScore, 3) << "every screen shows the new best at once";
    EXPECT_EQ(onDisk("HiScore"), 0) << "but the disk has no record of it yet";
    EXPECT_EQ(onDisk("Gold"), 0);
    EXPECT_GE(onDisk("GamesPlayed"), 1) << "the rest of the frame's changes are saved as usual";

    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    step();
    const auto kept = RunArchive(runs()).best(RunRecord::Mode::colours);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->score, 4);
    EXPECT_EQ(onDisk("HiScore"), 4);
    EXPECT_EQ(onDisk("Gold"), 4);
    EXPECT_EQ(Sys::Load(), 0) << "the best and its digests went together";
}

// Plays 22 runs, two more than are kept, with scores cycling 0 to 6 (run % 7). The best is
// therefore 6, reached in runs 6, 13 and 20, while the last run, number 21, scores 0: the best
// kept cannot simply be the latest.
TEST_F(ReplayTest, FinishedRunsAreKeptTheBestOfEachModeAndTheLastTwenty) {
    restartKeepingRuns();
    std::int32_t best = -1;
    for (int run = 0; run < 22; ++run) {
        waitForMenu();
        autoplayRun(run % 7);
        best = std::max(best, run % 7);
        click(scene.core.menuButton);
    }
    const RunArchive archive(runs());
    EXPECT_EQ(archive.lastRuns().size(), RunArchive::kLastRuns);
    const auto kept = archive.best(RunRecord::Mode::colours);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->score, best);
    // The stored record must also play back to the result it claims, not just carry the right
    // score.
    EXPECT_TRUE(RunVerifier::replay(*kept).matches());
    EXPECT_FALSE(archive.best(RunRecord::Mode::shapes).has_value());
    // Nothing half-written is left behind.
    for (const auto& e : fs::directory_iterator(runs())) {
        EXPECT_EQ(e.path().extension(), RunArchive::kExtension) << e.path();
    }
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(ReplayTest, WatchingTheBestRunSaysWhoseItIsEndsOnItsPanelAndGoesBackToTheScores) {
    restartKeepingRuns();
    waitForMenu();
    autoplayRun(6);
    click(scene.core.menuButton);
    waitForMenu();
    // Both values are read before the replay starts, to show afterwards that watching changed
    // neither.
    const std::int32_t played = prefs().getInt("GamesPlayed");
    const std::int32_t hiScore = prefs().getInt("HiScore");
    const RunRecord best = *RunArchive(runs()).best(RunRecord::Mode::colours);

    click(scene.mainMenu.scoresButton);
    // The button is not clickable at once when the screen opens, so the test waits for it.
    ASSERT_TRUE(stepUntil([&] { return scene.scoresScreen.watchBestButton->interactable; }, 60));
    click(scene.scoresScreen.watchBestButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 300));
    EXPECT_TRUE(game().isReplaying());
    step();
    // Whose run, and how to leave it.
    const WatchScreen& w = scene.watchScreen;
    EXPECT_TRUE(w.watchLine->gameObject().activeInHierarchy());
    EXPECT_EQ(w.watchLine->text, "Player · " + std::to_string(best.score) + " · Your best run");
    EXPECT_TRUE(w.leaveHint->gameObject().activeInHierarchy());
    EXPECT_FALSE(scene.core.changeColorHint->gameObject().activeInHierarchy()) << "a tap would leave it";
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 120));
    EXPECT_EQ(scene.core.scoreManager->getScore(), best.score);
    // Equal step counts show that the replay ended on the same step as the run, not merely with
    // the same score.
    EXPECT_EQ(game().runRecord().steps, best.steps);
    EXPECT_EQ(prefs().getInt("GamesPlayed"), played);
    EXPECT_EQ(prefs().getInt("HiScore"), hiScore);
    EXPECT_EQ(RunArchive(runs()).lastRuns().size(), 1u) << "a replay is not kept as a run";
    // Its end: its own panel with its score, not the player's game over.
    ASSERT_TRUE(stepUntil([&] { return w.panel->activeInHierarchy(); }, 60));
    EXPECT_FALSE(scene.core.gameOverPanel->activeInHierarchy());
    EXPECT_EQ(w.scoreText->text, std::to_string(best.score));
    EXPECT_FALSE(w.shareButton->gameObject().activeInHierarchy()) << "a run of this device has no link";
    platform().tap(kPlayfield); // no run of the player's starts
    // Half a second gives a run wrongly started by the tap time to show in the state.
    stepSeconds(0.5);
    EXPECT_EQ(game().gameState, State::over);
    // Watch again, then Back: the Scores screen it was watched from.
    click(w.againButton);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 300));
    EXPECT_FALSE(w.panel->activeInHierarchy());
    ASSERT_TRUE(stepUntil([&] { return w.panel->activeInHierarchy(); }, 60 * 120));
    EXPECT_EQ(ScreenParts::labelOf(*w.backButton)->text, "Back to scores");
    click(w.backButton);
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_FALSE(game().isReplaying());
    step(30);
    EXPECT_TRUE(scene.scoresScreen.screen->gameObject().activeInHierarchy());
    EXPECT_FALSE(w.watchLine->gameObject().activeInHierarchy());
}

// Leaving mid-replay goes back where the player came from: the menu for a
// run watched from the menu's house card.
TEST_F(ReplayTest, ATapMidReplayGoesBackToTheMenuItCameFrom) {
    restartKeepingRuns();
    waitForMenu();
    autoplayRun(6);
    click(scene.core.menuButton);
    waitForMenu();
    // Started directly, without opening the Scores screen, so leaving must lead to the menu. The
    // test before this one covers the way back to the scores.
    scene.replay->WatchBest();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 300));
    stepSeconds(1.0);
    platform().tap(kPlayfield);
    step();
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_FALSE(game().isReplaying());
    step(30);
    EXPECT_FALSE(scene.scoresScreen.screen->gameObject().activeInHierarchy());
    EXPECT_FALSE(scene.watchScreen.panel->activeInHierarchy());
}

TEST_F(ReplayTest, EscapeLeavesAReplayWithoutPausingIt) {
    restartKeepingRuns();
    waitForMenu();
    autoplayRun(4);
    click(scene.core.menuButton);
    waitForMenu();
    scene.replay->WatchBest();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 300));
    step(30);
    pressKey(engine::Key::Escape);
    EXPECT_EQ(game().gameState, State::menu);
    EXPECT_FALSE(scene.pauseScreen.overlay->activeSelf());
    EXPECT_GT(world().timeScale(), 0.0f);
}

// The 25 old files and the new run make 26, of which 20 stay: the new one and old numbers 6 to 24.
// Number 5 is thus the newest to go, which pins the limit exactly. The old files hold no valid
// record, yet lastRuns counts them.
TEST(RunArchiveTest, KeepingARunLeavesTheLastTwentyEvenWhereAnEarlierKillLeftMore) {
    // The process id keeps test processes running side by side apart, and remove_all clears what
    // an earlier process with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("glintway-prune-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // An older version killed between its write and its prune, several times.
    for (int i = 0; i < 25; ++i) {
        std::ofstream(folder / fmt::format("run-20240101T0000{:02}000Z-colours-001.gwr", i)) << "old";
    }
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.seed = 7;
    r.score = 2;
    r.steps = 900;
    std::string error;
    RunArchive archive(folder);
    ASSERT_TRUE(archive.keep(r, error)) << error;
    const auto last = archive.lastRuns();
    ASSERT_EQ(last.size(), RunArchive::kLastRuns);
    EXPECT_EQ(RunArchive::read(last.front()).value(), r) << "the newest is the run just kept";
    EXPECT_TRUE(fs::exists(folder / "run-20240101T000024000Z-colours-001.gwr"));
    EXPECT_FALSE(fs::exists(folder / "run-20240101T000005000Z-colours-001.gwr")) << "the oldest went";
    // Regular files of a record's size only: a pipe is refused unread.
    ASSERT_EQ(::mkfifo((folder / "pipe.gwr").c_str(), 0600), 0);
    // Opening a pipe for reading blocks until a writer comes, so without a check of the file type
    // this line would hang.
    EXPECT_EQ(RunArchive::read(folder / "pipe.gwr").error().code, "not_a_file");
    // One byte over the limit, the smallest size that must be refused.
    std::ofstream(folder / "huge.gwr") << std::string(RunArchive::kMaxFileBytes + 1, 'x');
    EXPECT_EQ(RunArchive::read(folder / "huge.gwr").error().code, "too_large");
    fs::remove_all(folder);
}

TEST(RunArchiveTest, ReadsBothFormsAndRefusesWhatIsNoRecord) {
    const fs::path folder = fs::temp_directory_path() / ("glintway-archive-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.seed = 42;
    r.inputs = {{5, RunRecord::InputKind::press}};
    r.score = 1;
    r.steps = 900;
    std::string error;
    ASSERT_TRUE(RunArchive::writeAtomically(folder / "a.gwr", r.encode().value(), error)) << error;
    {
        // The inner block closes both streams, which flushes them before the files are read. The
        // newline after the text form must not disturb the reader.
        std::ofstream text(folder / "b.txt");
        text << r.toText().value() << "\n";
        std::ofstream junk(folder / "c.gwr");
        junk << "not a record";
    }
    EXPECT_EQ(RunArchive::read(folder / "a.gwr").value(), r);
    EXPECT_EQ(RunArchive::read(folder / "b.txt").value(), r);
    // The code is bad_text although the name ends in .gwr: contents that are not the encoded form
    // are judged as text, whatever the extension.
    EXPECT_EQ(RunArchive::read(folder / "c.gwr").error().code, "bad_text");
    EXPECT_EQ(RunArchive::read(folder / "missing.gwr").error().code, "not_found");
    EXPECT_EQ(RunArchive::read(folder).error().code, "not_a_file");
    // A folder that cannot be written keeps nothing and says why.
    EXPECT_FALSE(RunArchive::writeAtomically(folder / "no" / "such" / "x.gwr", r.encode().value(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    fs::remove_all(folder);
}

} // namespace
} // namespace glintway::apptest
