#pragma once

#include "contract/RunRecord.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace glintway {

// A board: "colours" and "shapes" (all time), "daily-YYYY-MM-DD" (one a day,
// UTC, on the seed of that day), and "colours-week-YYYY-Www" /
// "shapes-week-YYYY-Www" (one an ISO week, Monday 00:00 UTC to the next
// Monday; YYYY is the ISO week's year, which around New Year may differ from
// the calendar year of a day in it).
//
// A weekly board takes no runs of its own: a run accepted on an all-time
// board also counts on the weekly board of the week it was accepted in, so a
// week starts empty and keeps its runs once it has ended.
class BoardName {
public:
    enum class Kind { colours, shapes, daily, weekly };

    // The daily run is played in this mode.
    static constexpr RunRecord::Mode kDailyMode = RunRecord::Mode::colours;
    // A daily board still takes runs this long after its day ends, so a run
    // started before midnight (at most two hours of game) can be sent.
    static constexpr std::chrono::minutes kDailyGrace{130};

    [[nodiscard]] static std::optional<BoardName> parse(std::string_view text);
    [[nodiscard]] static BoardName dailyOf(std::string_view date);
    // The weekly board of an all-time mode and an ISO week "YYYY-Www".
    [[nodiscard]] static BoardName weeklyOf(RunRecord::Mode mode, std::string_view week);
    // The UTC date of a moment, "YYYY-MM-DD".
    [[nodiscard]] static std::string dateOf(std::chrono::system_clock::time_point t);
    // The ISO week of a moment (UTC), "YYYY-Www".
    [[nodiscard]] static std::string weekOf(std::chrono::system_clock::time_point t);
    // Midnight UTC at the start of a valid date.
    [[nodiscard]] static std::chrono::system_clock::time_point startOf(std::string_view date);
    // Monday 00:00 UTC at the start of a valid ISO week.
    [[nodiscard]] static std::chrono::system_clock::time_point startOfWeek(std::string_view week);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    // "YYYY-MM-DD" for a daily board, else empty.
    [[nodiscard]] const std::string& date() const { return date_; }
    // "YYYY-Www" for a weekly board, else empty.
    [[nodiscard]] const std::string& week() const { return week_; }
    [[nodiscard]] RunRecord::Mode mode() const;
    // Whether a run may be sent to this board at `now` (a daily board: from
    // its day's start until the grace after its end; a weekly board never:
    // its runs come from its all-time board).
    [[nodiscard]] bool takesRunsAt(std::chrono::system_clock::time_point now) const;
    // The weekly board on which a run accepted on this all-time board at `t`
    // counts too; none for daily and weekly boards.
    [[nodiscard]] std::optional<BoardName> weekBoardAt(std::chrono::system_clock::time_point t) const;

private:
    Kind kind_ = Kind::colours;
    RunRecord::Mode mode_ = RunRecord::Mode::colours;
    std::string text_;
    std::string date_;
    std::string week_;
};

} // namespace glintway
