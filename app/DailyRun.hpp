#pragma once

#include "contract/RunRecord.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Ref.hpp"
#include "engine/Text.hpp"
#include "game/GameManager.hpp"
#include "services/LeaderboardService.hpp"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace glintway {

// The daily run: one colour run a day on a track everybody gets, with a
// board of its own. It is ranked when it is played on a ticket of the day's
// board, which the client keeps ahead (RunTickets wants it with the others):
// the ticket's seed is the day's, the same for every player and unknown
// before its day. The menu's button never waits for the network: without a
// ticket in hand the run starts at once, unranked (the server would not take
// it), on the day's seed when the server told it earlier, else on a seed
// made of the date. The tries of the day are counted in the preferences.
//
// The day itself (GET /v1/daily) is asked in the background, so the ticket
// is fetched for the server's day rather than the device's date.
class DailyRun : public engine::Component {
public:
    static constexpr const char* kDateKey = "DailyRunDate";
    static constexpr const char* kTriesKey = "DailyRunTries";
    // Days in a row with a daily run played, and the last of them.
    static constexpr const char* kStreakKey = "DailyStreak";
    static constexpr const char* kStreakDateKey = "DailyStreakDate";
    // After a failed ask for the day, the next one waits this long (real time).
    static constexpr float kAskAgainSeconds = 60.0f;

    struct Day {
        std::string date;  // YYYY-MM-DD, UTC
        std::string board; // its board; empty for an unranked day
        std::uint64_t seed = 0;
        bool ranked = false;
        // The run ticket it is played on (ranked only).
        std::string ticket;
    };

    engine::Ref<LeaderboardService> leaderboard;
    // The menu button's line with the day's tries.
    engine::Ref<engine::Text> triesText;
    // The run's tag and its text: "Daily run" (or unranked) for the daily
    // run, "Unranked" for any other run played without a ticket while a
    // leaderboard is set.
    engine::Ref<engine::GameObject> tag;
    engine::Ref<engine::Text> tagText;

    void onFrame() override;

    // The menu's button: the day's run, at once.
    void Play();
    // "Play again" after a daily run: the day's next try on the day's track.
    void OnPlayingAgain();
    // The next try's day, on the day's ticket when one is in hand (taken
    // for it), else unranked: what a new try of the day is played on.
    [[nodiscard]] Day nextTry();
    // Whether `record` is the daily run being played (kept apart, sent to
    // its day's board).
    [[nodiscard]] bool claims(const RunRecord& record) const;
    // The day of the run played last.
    [[nodiscard]] const std::optional<Day>& day() const { return day_; }
    // Its play command is on its way (its seed and ticket are set).
    [[nodiscard]] bool armed() const { return armed_; }
    [[nodiscard]] bool running() const { return running_; }
    // Tries of today's daily run (UTC).
    [[nodiscard]] std::int32_t triesToday() const;
    // Days in a row up to today or yesterday with a daily run played; 0 once a day was missed.
    [[nodiscard]] std::int32_t streak() const;
    // The line under the daily run's name: the day's tries, the streak and
    // the time left until the next day's track, as of `now`.
    [[nodiscard]] std::string line(std::time_t now) const;
    // Seconds from `now` to the next UTC midnight (the next day's track).
    [[nodiscard]] static std::int64_t secondsToNextDay(std::time_t now);
    // "5:04:09": hours, minutes, seconds.
    [[nodiscard]] static std::string clock(std::int64_t seconds);
    // The date before `date` (YYYY-MM-DD).
    [[nodiscard]] static std::string dayBefore(const std::string& date);
    // Today's board: the server's day while it is today's, else the date's.
    [[nodiscard]] std::string boardOfToday() const;

    // YYYY-MM-DD of a moment, in UTC.
    [[nodiscard]] static std::string utcDate(std::time_t when);
    [[nodiscard]] static std::string today();
    // The track of an offline day: the same for everybody on that date.
    [[nodiscard]] static std::uint64_t offlineSeed(const std::string& date);

private:
    void begin(Day day);
    void countTry(const std::string& date);
    // Asks the server for the day when it is not known for today.
    void learnDay(LeaderboardClient& client);
    void showTag(const GameManager& game, GameManager::GameState state);

    std::optional<Day> day_;
    // The server's day, as it last said.
    std::optional<LeaderboardClient::Daily> known_;
    bool asking_ = false;
    float askAt_ = 0.0f;
    // Waiting for the day's track, then for its run to start.
    bool armed_ = false;
    bool asked_ = false;
    bool running_ = false;
    std::uint64_t ask_ = 0;
    GameManager::GameState lastState_ = GameManager::GameState::menu;
};

} // namespace glintway
