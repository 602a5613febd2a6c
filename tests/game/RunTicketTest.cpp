// The run core and the leaderboard's run tickets: the presentation gives a
// run its seed and ticket before the play command (or when it is asked,
// playAsked), the track is laid from that seed, and the record carries the
// ticket only on that seed; replays ask for none, and the game's autoplayer
// marks its runs.

#include "GameplayFixture.hpp"

#include "game/AutoPlayer.hpp"
#include "game/RunScene.hpp"

namespace glintway {
namespace {

using State = GameManager::GameState;

constexpr const char* kTicket = "ticket0000000000000000000000000000000000007";

class RunTicketTest : public GameplayFixture {
protected:
    // The seed and ticket are given when the play command asks for them.
    void onPlayAsked() {
        ++asked;
        if (give) {
            game().setNextTrackSeed(seed);
            game().setNextRunTicket(kTicket, ticketSeed);
        }
    }

    // The play command; the run begins once the track is laid (a moment).
    void play() {
        waitForTrack();
        game().OnPlayColorClicked();
        ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60));
    }

    int asked = 0;
    bool give = true;
    std::uint64_t seed = 777;
    std::uint64_t ticketSeed = 777;
};

// A component that relays the controller's playAsked to the fixture.
class AskRelay : public engine::Component {
public:
    std::function<void()> call;
    void onFirstFrame() override {
        if (GameManager* g = GameManager::instance.get()) {
            g->playAsked.subscribe(*this, &AskRelay::OnPlayAsked);
        }
    }
    void OnPlayAsked() {
        if (call) {
            call();
        }
    }
};

TEST_F(RunTicketTest, ARunOnATicketIsPlayedOnItsSeedAndItsRecordCarriesItAndReplays) {
    world().createObject("Relay").addComponent<AskRelay>().call = [this] {
        onPlayAsked();
    };
    waitForTrack();
    const std::uint64_t menuSeed = game().trackSeed();
    ASSERT_NE(menuSeed, seed);
    play();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(game().trackSeed(), seed) << "the track laid anew from the ticket's seed";
    ASSERT_TRUE(playRun(Press::tap, 2));
    const RunRecord record = game().runRecord();
    EXPECT_EQ(record.seed, seed);
    EXPECT_EQ(record.ticket, kTicket);
    EXPECT_FALSE(record.autoplayed);
    // It replays, and a replay asks for no ticket.
    game().playRecord(record);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 200));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_EQ(game().runRecord().score, record.score);
    EXPECT_EQ(game().runRecord().steps, record.steps);

    // Play again without a ticket: a fresh track, no ticket.
    give = false;
    game().OnPlayAgainClicked();
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 200));
    EXPECT_EQ(asked, 2);
    EXPECT_NE(game().trackSeed(), seed);
    EXPECT_TRUE(game().runRecord().ticket.empty());
}

TEST_F(RunTicketTest, ATicketForAnotherSeedIsNotRecordedAndThePlayerIsWarned) {
    ticketSeed = 778;
    world().createObject("Relay").addComponent<AskRelay>().call = [this] {
        onPlayAsked();
    };
    play();
    EXPECT_EQ(game().trackSeed(), seed);
    EXPECT_TRUE(game().runRecord().ticket.empty());
    EXPECT_TRUE(world().log().contains("the run's ticket is for another track"));
    // And the next run starts without it.
    game().requestMenu();
    step(2);
    give = false;
    play();
    EXPECT_TRUE(game().runRecord().ticket.empty());
}

TEST_F(RunTicketTest, TheGamesAutoplayerMarksItsRunsAndTheRunCoresDoesNot) {
    AutoPlayer& bot = RunScene::addAutoPlayer(world(), true, 1, 0);
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_FALSE(game().runRecord().autoplayed) << "test records are played as a hand records";
    bot.marksRuns = true;
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::game; }, 60 * 60));
    ASSERT_TRUE(stepUntil([&] { return game().gameState == State::over; }, 60 * 240));
    EXPECT_TRUE(game().runRecord().autoplayed);
}

} // namespace
} // namespace glintway
