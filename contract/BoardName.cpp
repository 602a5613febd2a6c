/*
 * Reads board names into a kind, a mode and a date or week, and does the UTC calendar arithmetic
 * behind them. dailyOf and weeklyOf build a text and pass it through parse, so their boards meet
 * the same checks as a name from outside. Week numbers and week starts both count from
 * firstMonday, which keeps weekOf and startOfWeek in step. Years before 2000 are refused on
 * reading, though dateOf and weekOf still write them.
 */
#include "contract/BoardName.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace glintway {

namespace {

using namespace std::chrono;

constexpr std::string_view kWeekSuffix = "-week-";

// Does not check the length of s: callers make sure that at + len lies within it. Signs and spaces
// are refused like any other non-digit.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t len) {
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<year_month_day> parseDate(std::string_view s) {
    // Exactly YYYY-MM-DD, digits only.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
        return std::nullopt;
    }
    const auto y = digits(s, 0, 4);
    const auto m = digits(s, 5, 2);
    const auto d = digits(s, 8, 2);
    if (!y || !m || !d || *y < 2000) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // The digits may still name no real day, such as 2025-02-29.
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

// Monday of ISO week 1 of an ISO year: the week holding 4 January.
sys_days firstMonday(int isoYear) {
    const sys_days jan4{year{isoYear} / January / 4};
    // Weekday subtraction gives 0 to 6 days, so this never moves forward. 4 January 2026 is a
    // Sunday, so ISO year 2026 starts six days earlier, on 2025-12-29.
    return jan4 - (weekday{jan4} - Monday);
}

struct IsoWeek {
    int year = 0;
    int week = 0;
};

IsoWeek isoWeekOf(sys_days d) {
    // A week belongs to the year its Thursday is in.
    const sys_days thursday = d - (weekday{d} - Monday) + days{3};
    const int y = static_cast<int>(year_month_day{thursday}.year());
    // For 2027-01-01, a Friday, the Thursday is 2026-12-31. That is 367 days after 2025-12-29; 367
    // / 7 is 52, plus 1 gives 2026-W53.
    return {y, static_cast<int>((thursday - firstMonday(y)).count() / 7) + 1};
}

int weeksIn(int isoYear) {
    // 28 December is always in the last week of its year.
    return isoWeekOf(sys_days{year{isoYear} / December / 28}).week;
}

std::optional<IsoWeek> parseWeek(std::string_view s) {
    // Exactly YYYY-Www with a week that the ISO year has.
    if (s.size() != 8 || s[4] != '-' || s[5] != 'W') {
        return std::nullopt;
    }
    const auto y = digits(s, 0, 4);
    const auto w = digits(s, 6, 2);
    // The year is tested before weeksIn uses it. 2026-W53 passes, 2025-W53 does not, as 2025 has
    // 52 weeks.
    if (!y || !w || *y < 2000 || *w < 1 || *w > weeksIn(*y)) {
        return std::nullopt;
    }
    return IsoWeek{*y, *w};
}

} // namespace

std::optional<BoardName> BoardName::parse(std::string_view text) {
    BoardName b;
    if (text == "colours") {
        b.kind_ = Kind::colours;
    } else if (text == "shapes") {
        b.kind_ = Kind::shapes;
        b.mode_ = RunRecord::Mode::shapes;
    } else if (text.starts_with("daily-") && parseDate(text.substr(6))) {
        b.kind_ = Kind::daily;
        b.mode_ = kDailyMode;
        b.date_ = std::string(text.substr(6));
    } else if (const auto at = text.find(kWeekSuffix); at != std::string_view::npos) {
        const auto mode = RunRecord::modeNamed(text.substr(0, at));
        const auto week = text.substr(at + kWeekSuffix.size());
        if (!mode || !parseWeek(week)) {
            return std::nullopt;
        }
        b.kind_ = Kind::weekly;
        b.mode_ = *mode;
        b.week_ = std::string(week);
    } else {
        return std::nullopt;
    }
    // Reached only by a name that passed its checks, so text_ is the accepted name unchanged.
    b.text_ = std::string(text);
    return b;
}

BoardName BoardName::dailyOf(std::string_view date) {
    auto b = parse(fmt::format("daily-{}", date));
    if (!b) {
        throw std::invalid_argument(fmt::format("'{}' is no date", date));
    }
    return *b;
}

BoardName BoardName::weeklyOf(RunRecord::Mode mode, std::string_view week) {
    auto b = parse(fmt::format("{}{}{}", RunRecord::modeName(mode), kWeekSuffix, week));
    if (!b) {
        throw std::invalid_argument(fmt::format("'{}' is no ISO week", week));
    }
    return *b;
}

std::string BoardName::dateOf(system_clock::time_point t) {
    // floor rounds towards the past, so a moment before 1970 also falls on its own day.
    const year_month_day d{floor<days>(t)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

std::string BoardName::weekOf(system_clock::time_point t) {
    const IsoWeek w = isoWeekOf(floor<days>(t));
    return fmt::format("{:04}-W{:02}", w.year, w.week);
}

system_clock::time_point BoardName::startOf(std::string_view date) {
    const auto d = parseDate(date);
    if (!d) {
        throw std::invalid_argument(fmt::format("'{}' is no date", date));
    }
    return sys_days{*d};
}

system_clock::time_point BoardName::startOfWeek(std::string_view week) {
    const auto w = parseWeek(week);
    if (!w) {
        throw std::invalid_argument(fmt::format("'{}' is no ISO week", week));
    }
    // Week 1 adds nothing, hence the minus 1.
    return firstMonday(w->year) + weeks{w->week - 1};
}

RunRecord::Mode BoardName::mode() const {
    return mode_;
}

bool BoardName::takesRunsAt(system_clock::time_point now) const {
    switch (kind_) {
    case Kind::weekly:
        return false;
    case Kind::daily: {
        const auto start = startOf(date_);
        // The end is exclusive: daily-2026-03-01 takes runs from that midnight until just before
        // 02:10 UTC on 2 March. startOf cannot throw here, because parse sets date_ only after
        // parseDate accepted it.
        return now >= start && now < start + days{1} + kDailyGrace;
    }
    case Kind::colours:
    case Kind::shapes:
        break;
    }
    return true;
}

std::optional<BoardName> BoardName::weekBoardAt(system_clock::time_point t) const {
    // Daily boards carry the mode colours too, so without this test their runs would also count on
    // the colours week.
    if (kind_ != Kind::colours && kind_ != Kind::shapes) {
        return std::nullopt;
    }
    return weeklyOf(mode_, weekOf(t));
}

} // namespace glintway
