#include "contract/BoardName.hpp"

#include <fmt/format.h>

#include <charconv>

namespace glintway {

namespace {

using namespace std::chrono;

std::optional<year_month_day> parseDate(std::string_view s) {
    // Exactly YYYY-MM-DD, digits only.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
        return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (s[i] < '0' || s[i] > '9') {
                return std::nullopt;
            }
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const auto y = number(0, 4);
    const auto m = number(5, 2);
    const auto d = number(8, 2);
    if (!y || !m || !d || *y < 2000) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

} // namespace

std::optional<BoardName> BoardName::parse(std::string_view text) {
    BoardName b;
    if (text == "colours") {
        b.kind_ = Kind::colours;
    } else if (text == "shapes") {
        b.kind_ = Kind::shapes;
    } else if (text.starts_with("daily-") && parseDate(text.substr(6))) {
        b.kind_ = Kind::daily;
        b.date_ = std::string(text.substr(6));
    } else {
        return std::nullopt;
    }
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

std::string BoardName::dateOf(system_clock::time_point t) {
    const year_month_day d{floor<days>(t)};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

system_clock::time_point BoardName::startOf(std::string_view date) {
    const auto d = parseDate(date);
    if (!d) {
        throw std::invalid_argument(fmt::format("'{}' is no date", date));
    }
    return sys_days{*d};
}

RunRecord::Mode BoardName::mode() const {
    switch (kind_) {
    case Kind::shapes:
        return RunRecord::Mode::shapes;
    case Kind::daily:
        return kDailyMode;
    case Kind::colours:
        break;
    }
    return RunRecord::Mode::colours;
}

bool BoardName::takesRunsAt(system_clock::time_point now) const {
    if (kind_ != Kind::daily) {
        return true;
    }
    const auto start = startOf(date_);
    return now >= start && now < start + days{1} + kDailyGrace;
}

} // namespace glintway
