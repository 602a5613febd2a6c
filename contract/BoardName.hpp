#pragma once

#include "contract/RunRecord.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace glintway {

// A board: "colours", "shapes", or "daily-YYYY-MM-DD" (one a day, UTC, on
// the seed of that day).
class BoardName {
public:
    enum class Kind { colours, shapes, daily };

    // The daily run is played in this mode.
    static constexpr RunRecord::Mode kDailyMode = RunRecord::Mode::colours;
    // A daily board still takes runs this long after its day ends, so a run
    // started before midnight (at most two hours of game) can be sent.
    static constexpr std::chrono::minutes kDailyGrace{130};

    [[nodiscard]] static std::optional<BoardName> parse(std::string_view text);
    [[nodiscard]] static BoardName dailyOf(std::string_view date);
    // The UTC date of a moment, "YYYY-MM-DD".
    [[nodiscard]] static std::string dateOf(std::chrono::system_clock::time_point t);
    // Midnight UTC at the start of a valid date.
    [[nodiscard]] static std::chrono::system_clock::time_point startOf(std::string_view date);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    // "YYYY-MM-DD" for a daily board, else empty.
    [[nodiscard]] const std::string& date() const { return date_; }
    [[nodiscard]] RunRecord::Mode mode() const;
    // Whether a run may be sent to this board at `now` (a daily board: from
    // its day's start until the grace after its end).
    [[nodiscard]] bool takesRunsAt(std::chrono::system_clock::time_point now) const;

private:
    Kind kind_ = Kind::colours;
    std::string text_;
    std::string date_;
};

} // namespace glintway
