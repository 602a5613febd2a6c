#pragma once

// The whole game on a leaderboard, headless: started on a data folder of a
// player's own, runs played by a hand (HumanHand) on the mode's ticket, the
// Scores screen and its send dialog. The network is real (libcurl) unless a
// test gives scripted answers.

#include "HumanHand.hpp"
#include "SceneFixture.hpp"

#include "engine/Text.hpp"
#include "platform/curl/CurlHttpClient.hpp"
#include "services/LeaderboardClient.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace glintway::apptest {

using State = GameManager::GameState;
using Status = ScoresModel::Status;
namespace fs = std::filesystem;

class LeaderboardScene : public SceneTest {
protected:
    // The whole game of the player whose saves are in `data`, on `url`; its
    // preferences in memory, or in the scratch folder's file `prefs`; opened
    // on the run `watch` of the leaderboard (a run link) when one is given.
    void startGame(const std::string& url, const fs::path& data,
                   const std::string& prefs = ":memory:", const std::string& watch = "") {
        GlintwayScene::Options o = noAds();
        o.watchRunId = watch;
        o.runsFolder = (data / "runs").string();
        o.leaderboardUrl = url;
        o.leaderboardFolder = data.string();
        o.http = http;
        restart(o, prefs);
        // The server's bound on a run is real time, which the headless clock is not.
        if (LeaderboardClient* c = client(); c != nullptr && realNetwork) {
            c->setSendClock([] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            });
        }
    }

    LeaderboardClient* client() { return scene.leaderboard ? scene.leaderboard->get() : nullptr; }

    // With a leaderboard set, until the board's ticket is in hand or none
    // comes (a server without tickets, or none reached).
    void waitForTicket(const std::string& board) {
        if (LeaderboardClient* c = client()) {
            EXPECT_TRUE(
                stepReal([&] { return c->hasTicket(board) || !c->ticketFailure(board).empty(); }, 10.0))
                << "neither a ticket for " << board << " nor a failure";
        }
    }

    fs::path data(const std::string& player = "me") const { return scratchFolder() / player; }
    static std::string urlOf(int port) { return "http://127.0.0.1:" + std::to_string(port); }

    // Steps the game until `done`, letting real time pass for the network
    // (none with scripted answers: they come with the steps); false after
    // `seconds` of wall time.
    bool stepReal(const std::function<bool()>& done, double seconds = 30.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) {
                return true;
            }
            step();
            if (realNetwork) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            } else if (LeaderboardClient* c = scene.leaderboard ? scene.leaderboard->get() : nullptr) {
                c->waitForFiles(); // what a step does does not hang on the disk's speed
            }
        }
        return done();
    }

    // One run in the mode, played by a hand (HumanHand) that misses after
    // `points`, on the mode's ticket when one comes; back in the menu after
    // (the game-over panel's "Menu").
    void playRun(std::int32_t points, bool colours = true) {
        waitForMenu();
        waitForTicket(colours ? "colours" : "shapes");
        auto& steer = world().createObject("Steer").addComponent<HumanHand>();
        steer.missAfter = points;
        steer.seed = ++hands;
        click(colours ? scene.core.playColorButton : scene.core.playShapeButton);
        ASSERT_TRUE(stepUntil([&] { return scene.core.gameOverPanel->activeInHierarchy(); }, 60 * 240));
        world().destroy(steer.gameObject());
        click(scene.core.menuButton);
        waitForMenu();
    }

    ScoresModel& model() { return *scene.scores; }

    void openScores() {
        click(scene.mainMenu.scoresButton);
        ASSERT_TRUE(stepReal([&] { return model().status() != Status::loading; }));
        step(20); // the card has slid in
    }

    void showTab(std::size_t tab) {
        click(scene.scoresScreen.tabButtons[tab]);
        ASSERT_TRUE(stepReal([&] { return model().status() != Status::loading; }));
    }

    // Send, then "yes"; the first outcome's type.
    std::int32_t sendScore() {
        EXPECT_TRUE(scene.scoresScreen.sendButton->interactable) << "nothing to send";
        click(scene.scoresScreen.sendButton);
        step(20);
        click(scene.uploadDialog.yesButton);
        EXPECT_TRUE(scene.upload->sending() || scene.upload->lastType() >= 0);
        EXPECT_TRUE(stepReal([&] { return !scene.upload->sending(); }));
        step(2);
        return scene.upload->lastType();
    }

    void closeUpload() {
        click(scene.uploadDialog.okButton->gameObject().activeInHierarchy() ? scene.uploadDialog.okButton
                                                                            : scene.uploadDialog.closeButton);
        step(20);
    }

    std::string shownMessage() {
        const engine::GameObject& panel = scene.menu->uploadWindow->gameObject().child(0);
        return panel.child(0).getComponent<engine::Text>()->text;
    }

    std::shared_ptr<engine::HttpClient> http = std::make_shared<engine::CurlHttpClient>();
    bool realNetwork = true;
    std::uint32_t hands = 0;
};

} // namespace glintway::apptest
