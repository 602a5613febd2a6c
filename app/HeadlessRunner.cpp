/*
 * Builds a world on the headless platform, lets the autoplayer play in it and turns changes of the
 * game state into run results. play() sets up the whole game or the gameplay scene alone, then
 * loops: decide whether the next run may start, tick, pass on what was written and saved, and
 * compare the game state with the previous one. A run that ends goes from finish() to send(),
 * which reports it at once or parks it in `sending` until told() or the deadline passes it to
 * report(). main() fills the options from the command line, prints what the callbacks receive and
 * works out the exit status.
 */
#include "app/HeadlessRunner.hpp"

#include "app/GameStart.hpp"
#include "app/GameplayScene.hpp"
#include "engine/SafeFile.hpp"
#include "engine/World.hpp"
#include "game/AutoPlayer.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "services/LeaderboardService.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "services/TalkingDataScript.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace glintway {

// The second number in statm is the resident size in pages, so it is scaled by the page size: 500
// pages of 4096 bytes give 500 * 4 = 2000 KiB. An unreadable file or a failed sysconf gives 0.
std::int64_t HeadlessRunner::residentKib() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    if (!(statm >> size >> resident)) {
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? resident * (page / 1024) : 0;
}

namespace {

// The counters as `read` gives each key's value.
template <class Read>
HeadlessRunner::Counters countersBy(Read read) {
    HeadlessRunner::Counters c;
    c.gamesPlayed = read("GamesPlayed");
    c.hiScore = read("HiScore");
    c.gold = read("Gold");
    c.launches = read("SystemCounter");
    c.loads = read("counter");
    return c;
}

} // namespace

HeadlessRunner::Counters HeadlessRunner::savedCounters(const engine::PreferencesStore& prefs) {
    return countersBy([&](const char* key) { return prefs.savedInt(key, 0); });
}

HeadlessRunner::Counters HeadlessRunner::counters(const engine::PreferencesStore& prefs) {
    return countersBy([&](const char* key) { return prefs.getInt(key, 0); });
}

std::vector<HeadlessRunner::RunResult>
HeadlessRunner::play(const std::function<void(const RunResult&)>& onRun,
                     const std::function<void(const Counters&)>& onSaved,
                     const std::function<void(const std::string&)>& onWrote) {
    // What the game's writers (the store's thread among them) report written,
    // handed on from this thread.
    std::mutex wroteMutex;
    std::vector<std::string> wrote;
    if (onWrote) {
        // The observer may be called on the store's thread, so it does no more than append under
        // the lock; tellWrote() does the calling back.
        engine::SafeFile::setObserver([&](const std::string& path) {
            std::lock_guard<std::mutex> lock(wroteMutex);
            wrote.push_back(path);
        });
    }
    auto tellWrote = [&] {
        if (!onWrote) {
            return;
        }
        std::vector<std::string> now;
        {
            std::lock_guard<std::mutex> lock(wroteMutex);
            // Swapping the list out keeps the lock short and lets onWrote run without it, so a
            // callback that itself causes a write cannot deadlock on wroteMutex.
            now.swap(wrote);
        }
        for (const std::string& path : now) {
            onWrote(path);
        }
    };
    // Declared after wroteMutex and wrote, so it is destroyed before them, on an exception too:
    // the observer holds references to both. The world is declared later still and goes first, so
    // writes reported while it is torn down still find the list.
    struct StopObserving {
        bool on;
        ~StopObserving() {
            if (on) {
                engine::SafeFile::setObserver({});
            }
        }
    } stopObserving{static_cast<bool>(onWrote)};

    engine::HeadlessPlatform platform(options_.frameSeconds);
    engine::WorldOptions worldOptions;
    worldOptions.randomSeed = options_.seed;
    worldOptions.echoLog = options_.echoLog;
    worldOptions.paths.assetsPath = options_.assetsPath;
    if (options_.dataDir) {
        worldOptions.paths.persistentDataPath = *options_.dataDir;
    }
    // In memory unless asked: autoplay does not touch the player's saves.
    worldOptions.preferencesPath = options_.preferencesPath;
    worldOptions.backgroundSaves = options_.backgroundSaves;
    engine::World world(platform, worldOptions);
    engine::PreferencesStore& prefs = world.preferences();
    // Asking for a file is not enough: the store must also say that it is not in memory only. This
    // decides whether onSaved hears anything and, in the full scene, whether the scripted
    // analytics SDK is put in.
    const bool onDisk = options_.preferencesPath != ":memory:" && !prefs.inMemoryOnly();

    GameplayScene scene;
    engine::Ref<AutoPlayer> autoPlayer;
    engine::Ref<LeaderboardService> leaderboard;
    if (options_.fullScene) {
        GameStart::resetClassState();
        // Nor its analytics journal, unless it plays on the saves as the game does.
        if (!onDisk) {
            TalkingDataScript::UseSdk(std::make_shared<ScriptedAnalyticsSdk>());
        }
        CommandLine cl;
        cl.autoplay = true;
        cl.noAds = !options_.ads;
        cl.runs = options_.runs;
        cl.missAfter = options_.missAfter;
        cl.lang = options_.lang;
        if (options_.send) {
            cl.leaderboard = options_.leaderboardUrl;
        }
        GameStart::Game game = GameStart::start(world, cl, options_.send ? options_.http : nullptr);
        game.scene.autoPlayer->colorMode = options_.colorMode;
        // `game` ends with this block, so the refs that the loop below needs are copied out of it
        // here.
        autoPlayer = game.scene.autoPlayer;
        leaderboard = game.scene.leaderboard;
        scene = game.scene.core;
    } else {
        scene = GameplayScene::build(world);
        autoPlayer =
            scene.addAutoPlayer(world, options_.colorMode, options_.missAfter.value_or(-1), options_.runs);
    }

    // A miss target per run, so the scores vary; drawn from a generator of
    // its own, so the game's sequence is the same as with a fixed target.
    std::mt19937 missTargets(static_cast<std::uint32_t>(options_.seed.value_or(0)));
    // Does nothing unless the maximum is above the minimum, which leaves a fixed target alone and
    // keeps the distribution's range valid. Both ends can be drawn: 5 and 9 give a target from 5
    // to 9.
    auto drawMissTarget = [&] {
        if (autoPlayer && options_.missAfter && options_.missAfterMax &&
            *options_.missAfterMax > *options_.missAfter) {
            std::uniform_int_distribution<std::int32_t> pick(*options_.missAfter, *options_.missAfterMax);
            autoPlayer->missAfter = pick(missTargets);
        }
    };
    drawMissTarget();
    if (autoPlayer && options_.replayDelay) {
        autoPlayer->replayDelay = *options_.replayDelay;
    }

    // Without a frame limit each run is cut at framesPerRun by a miss
    // (reported unfinished); the session bound leaves room for the menus.
    const std::int64_t limit = options_.maxFrames.value_or((options_.framesPerRun + 60 * 60) * options_.runs);
    // True from the moment a run reaches framesPerRun until it has ended; it makes the run count
    // as unfinished and keeps the forced miss from being set again on later frames.
    bool cut = false;
    std::vector<RunResult> results;
    std::int32_t runsDone = 0;
    GameManager::GameState last = GameManager::GameState::menu;
    std::uint64_t startFrame = 0;
    double startTime = 0.0;
    std::optional<Counters> reported;
    auto report = [&](const RunResult& r) {
        ++runsDone;
        if (options_.keepResults) {
            results.push_back(r);
        }
        if (onRun) {
            onRun(r);
        }
    };

    // --send: one run at a time on a ticket of its own, and its outcome.
    LeaderboardClient* client = options_.send && leaderboard ? leaderboard->get() : nullptr;
    // The run that has been submitted and has no final outcome yet. There is one at most, since
    // the loop holds back Play while it is set.
    std::optional<RunResult> sending;
    std::string sendingDigest;
    std::string notYet = "no_answer";
    double sendDeadline = 0.0;
    double ticketDeadline = -1.0;
    using Clock = std::chrono::steady_clock;
    const auto wall = [] {
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    };
    // Reached both from the submit callback and from onLaterOutcome, so the same outcome may
    // arrive twice, or one may arrive for an older run. The digest picks out the current run, and
    // the reset below makes a repeat fall through at the first test.
    auto told = [&](const LeaderboardClient::Submission& s) {
        using Outcome = LeaderboardClient::Submission::Outcome;
        if (!sending || s.digest != sendingDigest) {
            return;
        }
        switch (s.outcome) {
        case Outcome::accepted:
            sending->sent = fmt::format("sent accepted #{} of {}", s.rank, s.of);
            break;
        case Outcome::held:
            sending->sent = "sent held";
            break;
        case Outcome::refused:
            sending->sent = "sent refused " + s.reason;
            break;
        case Outcome::queued:
            // The run stays parked; the reason is kept so that, if the deadline passes first, the
            // result reads "not sent" followed by it.
            notYet = s.reason; // it goes again by itself
            return;
        }
        // Moved out and cleared before report(), so the run is no longer pending by the time onRun
        // sees it.
        RunResult r = std::move(*sending);
        sending.reset();
        report(r);
    };
    if (client != nullptr) {
        // The game here runs faster than real time; the server's bound is real time.
        client->setSendClock(options_.sendClock ? options_.sendClock : std::function<double()>(wall));
        // The toasts hear later outcomes too.
        client->onLaterOutcome = [previous = client->onLaterOutcome,
                                  &told](const LeaderboardClient::Submission& s) {
            if (previous) {
                previous(s);
            }
            told(s);
        };
    }
    auto send = [&](RunResult r) {
        if (!options_.send) {
            report(r);
            return;
        }
        // Without a client or a ticket there is nothing to wait for, so the run is reported
        // straight away and the loop can go on to the next one.
        if (client == nullptr || r.record.ticket.empty()) {
            r.sent = "unranked";
            report(r);
            return;
        }
        const std::string text = r.record.toText().value();
        const std::string board = RunRecord::modeName(r.record.mode);
        // The run is sent no sooner than its length after its ticket came.
        sendDeadline = wall() + r.seconds + options_.sendWaitSeconds;
        // The deadline above is in wall time and includes the run's game time: a run of 40 game
        // seconds with a 60 second wait has 100 seconds from here, even if it was simulated in a
        // moment.
        notYet = "no_answer";
        // The digest and `sending` are set before submit(), because told() drops an outcome it
        // cannot match, and one could come while submit() is still running. The text and board are
        // taken from the record before r is moved away.
        sendingDigest = LeaderboardClient::digestOf(text);
        sending = std::move(r);
        client->submit(board, text, [&told](const LeaderboardClient::Submission& s) { told(s); });
    };

    // Must be called while the scene still holds the ended run's score and record. Frames and
    // seconds are differences from the values noted when the run began: a start at frame 100 and
    // an end at frame 400 give 300 frames.
    auto finish = [&](bool finished) {
        RunResult r;
        r.score = scene.scoreManager ? scene.scoreManager->getScore() : 0;
        r.frames = world.frameCount() - startFrame;
        r.seconds = world.timeAsDouble() - startTime;
        r.record = scene.gameManager->runRecord();
        if (const auto restart = scene.gameManager->restartSeconds()) {
            r.restartMs = *restart * 1000.0;
        }
        r.steps = r.record.steps;
        r.finished = finished;
        r.counters = counters(prefs);
        r.residentKib = residentKib();
        return r;
    };
    // What was on the disk before this start is not news: only commits are told.
    if (onDisk) {
        reported = savedCounters(prefs);
    }
    auto tellSaved = [&] {
        // What the store has reported written: on the disk, whatever memory holds.
        if (onSaved && onDisk) {
            // Compared with the last counters told, so a commit that changed none of the five
            // values is not passed on.
            const Counters now = savedCounters(prefs);
            if (!reported || *reported != now) {
                reported = now;
                onSaved(now);
            }
        }
    };
    // runsDone counts reported runs, so a run awaiting its answer keeps the loop going, even past
    // the frame limit. With the default framesPerRun and 3 runs that limit is (216000 + 3600) * 3
    // = 658800 frames.
    while (runsDone < options_.runs && (static_cast<std::int64_t>(world.frameCount()) < limit || sending) &&
           scene.gameManager) {
        // --send: the next run waits for the last one's answer and for a
        // ticket of its own (or the sure sign that none comes).
        bool waiting = false;
        if (options_.send && autoPlayer) {
            const GameManager::GameState now = scene.gameManager->gameState;
            const std::string board = RunRecord::modeName(autoPlayer->colorMode ? RunRecord::Mode::colours
                                                                                : RunRecord::Mode::shapes);
            // A negative ticketDeadline means no wait has begun. Each run clears it, and the wait
            // for the next ticket starts once the last run has its answer, so time spent on that
            // answer does not use up the ticket's share.
            if (now == GameManager::GameState::game) {
                ticketDeadline = -1.0;
            } else if (!sending && ticketDeadline < 0.0) {
                ticketDeadline = wall() + options_.sendWaitSeconds;
            }
            const bool ticketReady = client == nullptr || client->hasTicket(board) ||
                                     !client->ticketFailure(board).empty() || wall() >= ticketDeadline;
            // A ticket, a stated failure, a missing client or the passed deadline each end the
            // wait; in the last cases the run is played without one. A run already going is not
            // held up, and while waiting the world still ticks with just the Play press withheld.
            waiting = now != GameManager::GameState::game && (sending || !ticketReady);
            autoPlayer->pressPlay = !waiting;
            // Giving up clears `sending`, so an answer that comes after this is ignored by told()
            // and the run is not reported twice.
            if (sending && wall() >= sendDeadline) {
                RunResult r = std::move(*sending);
                sending.reset();
                r.sent = "not sent " + notYet;
                report(r);
            }
        }
        // The tick alone is timed; the callbacks and the sleep below would otherwise count as slow
        // frames. A tick of 25 ms is counted, one of 16 ms is not.
        const auto frameStart = std::chrono::steady_clock::now();
        world.tick();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();
        slowestFrame_ = std::max(slowestFrame_, took);
        slowFrames_ += took > kSlowFrameSeconds ? 1 : 0;
        tellWrote();
        tellSaved();
        if (waiting) {
            // The network and the server's clock, not the game's, are waited for.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Read once per tick, so a run's start and end show up as a difference from `last`. Any
        // state other than `game` after `game` ends the run.
        const GameManager::GameState state = scene.gameManager->gameState;
        if (state != last) {
            if (state == GameManager::GameState::game) {
                startFrame = world.frameCount();
                startTime = world.timeAsDouble();
            } else if (last == GameManager::GameState::game) {
                // Over, or (its runs done, pressing the menu at once) already the menu.
                send(finish(!cut));
                // The forced target has to be undone, or the next run would also miss at the score
                // where this one was cut. It comes before drawMissTarget(), which replaces the
                // value only when there is a range.
                if (cut && autoPlayer) {
                    autoPlayer->missAfter = options_.missAfter.value_or(-1);
                    cut = false;
                }
                drawMissTarget();
            }
            last = state;
        }
        // Applies when no session limit was given; with one, the loop's own bound ends the session
        // instead.
        if (!options_.maxFrames && !cut && autoPlayer && state == GameManager::GameState::game &&
            static_cast<std::int64_t>(world.frameCount() - startFrame) >= options_.framesPerRun) {
            // A player that never misses: this run ends at its next gate.
            cut = true;
            autoPlayer->missAfter = scene.scoreManager ? scene.scoreManager->getScore() : 0;
        }
    }
    // The loop stopped in the middle of a run, for instance at maxFrames. The run goes directly to
    // report(), past send(), so an unfinished record is not submitted.
    if (last == GameManager::GameState::game && runsDone < options_.runs) {
        RunResult r = finish(false);
        if (options_.send) {
            r.sent = "not sent unfinished";
        }
        report(r);
    }
    if (client != nullptr) {
        client->onLaterOutcome = nullptr; // it outlives this call's state in the world
    }
    totalFrames_ = world.frameCount();
    // The last commit's errors count too.
    world.shutdown();
    // Shutdown may finish writes that no tick was left to announce, so both are told once more,
    // with the observer still in place.
    tellWrote();
    tellSaved();
    errors_ = world.log().errorCount();
    return results;
}

// The exit status is 1 if the world logged an error or, with --send, if a run did not reach the
// server; the errors are tested first, so just one of the two messages is printed.
int HeadlessRunner::main(const CommandLine& commandLine, const std::string& assetsPath,
                         std::shared_ptr<engine::HttpClient> http) {
    Options options;
    options.fullScene = true;
    options.assetsPath = assetsPath;
    options.ads = !commandLine.noAds;
    options.lang = commandLine.lang;
    options.runs = commandLine.runs.value_or(1);
    options.seed = commandLine.seed;
    options.missAfter = commandLine.missAfter;
    options.missAfterMax = commandLine.missAfterMax;
    options.maxFrames = commandLine.frames;
    // A rate of 30 makes each frame advance the game by 1/30 second; without one it is 1/60.
    options.frameSeconds = 1.0 / commandLine.frameRate.value_or(60.0);
    options.echoLog = true;
    options.dataDir = commandLine.dataDir;
    // Each run is printed as it ends and play()'s return value is dropped, so a list would just
    // grow the memory that --report shows.
    options.keepResults = false;
    options.backgroundSaves = true;
    if (commandLine.persist) {
        options.preferencesPath = GameStart::kPreferencesFile;
    }
    options.send = commandLine.send;
    options.leaderboardUrl = commandLine.leaderboard.value_or("");
    options.http = std::move(http);
    const bool report = commandLine.report;
    if (report) {
        // With no pause on the game-over panel, restart_ms shows the game's own delay and not the
        // autoplayer's.
        options.replayDelay = 0.0f;
    }
    bool allSent = true;
    HeadlessRunner runner(options);
    std::int32_t index = 0;
    auto printRun = [&](const RunResult& r) {
        ++index;
        fmt::print("run {} score {} frames {} seconds {:.3f} steps {}", index, r.score, r.frames, r.seconds,
                   r.steps);
        if (report) {
            fmt::print(" played {} best {} rss_kib {}", r.counters.gamesPlayed, r.counters.hiScore,
                       r.residentKib);
            if (r.restartMs) {
                fmt::print(" restart_ms {:.0f}", *r.restartMs);
            }
        }
        fmt::print("{}", r.finished ? "" : " unfinished");
        if (commandLine.send) {
            fmt::print(" {}", r.sent);
            // The space matters little, the start does: "sent held" and "sent refused ..." pass
            // because the server answered, while "unranked" and "not sent ..." fail.
            allSent = allSent && r.sent.starts_with("sent ");
        }
        fmt::print("\n");
        // Flushed line by line, so a reader on a pipe sees each run at once and the lines survive
        // if the process is killed.
        std::fflush(stdout);
    };
    auto printSaved = [](const Counters& c) {
        fmt::print("saved GamesPlayed={} HiScore={} Gold={} SystemCounter={} counter={}\n", c.gamesPlayed,
                   c.hiScore, c.gold, c.launches, c.loads);
        std::fflush(stdout);
    };
    auto printWrote = [](const std::string& path) {
        fmt::print("wrote {}\n", path);
        std::fflush(stdout);
    };
    if (report) {
        runner.play(printRun, printSaved, printWrote);
        // Printed after play() has returned and its world is gone, so this rss_kib is what the
        // process still holds then. The slowest frame is turned into whole microseconds: 0.0125 s
        // prints as 12500.
        fmt::print("end runs {} frames {} errors {} rss_kib {} slowest_frame_us {} frames_over_20ms {}\n",
                   index, runner.totalFrames(), runner.errorCount(), residentKib(),
                   static_cast<std::int64_t>(runner.slowestFrameSeconds() * 1e6), runner.slowFrames());
    } else {
        runner.play(printRun);
    }
    if (runner.errorCount() > 0) {
        fmt::print(stderr, "glintway: {} error(s) logged during autoplay\n", runner.errorCount());
        return 1;
    }
    if (!allSent) {
        fmt::print(stderr, "glintway: error: not every run was sent\n");
        return 1;
    }
    return 0;
}

} // namespace glintway
