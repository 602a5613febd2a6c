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
// board of its own. The menu's button asks the server for the day's seed
// (the same for every player, unknown before its day); without an answer
// the track comes from a seed made of the date, and the run is unranked
// (the server would not take it). The tries of the day are counted in the
// preferences.
class DailyRun : public engine::Component {
public:
    static constexpr const char* kDateKey = "DailyRunDate";
    static constexpr const char* kTriesKey = "DailyRunTries";
    // Days in a row with a daily run played, and the last of them.
    static constexpr const char* kStreakKey = "DailyStreak";
    static constexpr const char* kStreakDateKey = "DailyStreakDate";

    struct Day {
        std::string date;  // YYYY-MM-DD, UTC
        std::string board; // its board; empty for an unranked day
        std::uint64_t seed = 0;
        bool ranked = false;
    };

    engine::Ref<LeaderboardService> leaderboard;
    // The menu button's line with the day's tries.
    engine::Ref<engine::Text> triesText;
    // The run's "Daily run" tag and its text.
    engine::Ref<engine::GameObject> tag;
    engine::Ref<engine::Text> tagText;

    void onFrame() override;

    // The menu's button: fetches the day, then starts its run.
    void Play();
    // "Play again" after a daily run: the day's next try on the day's track.
    void OnPlayingAgain();
    // Whether `record` is the daily run being played (kept apart, sent to
    // its day's board).
    [[nodiscard]] bool claims(const RunRecord& record) const;
    // The day of the run played last (or being fetched).
    [[nodiscard]] const std::optional<Day>& day() const { return day_; }
    [[nodiscard]] bool fetching() const { return fetching_; }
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

    // YYYY-MM-DD of a moment, in UTC.
    [[nodiscard]] static std::string utcDate(std::time_t when);
    [[nodiscard]] static std::string today();
    // The track of an offline day: the same for everybody on that date.
    [[nodiscard]] static std::uint64_t offlineSeed(const std::string& date);

private:
    void begin(Day day);
    void countTry(const std::string& date);

    std::optional<Day> day_;
    bool fetching_ = false;
    // Waiting for the day's track, then for its run to start.
    bool armed_ = false;
    bool asked_ = false;
    bool running_ = false;
    std::uint64_t ask_ = 0;
    GameManager::GameState lastState_ = GameManager::GameState::menu;
};

} // namespace glintway
