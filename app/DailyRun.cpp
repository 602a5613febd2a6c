/*
 * Runs the daily track: one seed for each UTC date, with a count of the day's tries and a streak
 * of days played. Play() or OnPlayingAgain() picks the day's seed through nextTry() and arms the
 * run, and onFrame() then watches the game's state to see that run start, count it and let go of
 * it at the menu. armed_ means a daily run is asked for, asked_ that the play command needs no
 * sending, and running_ that the current or just ended run is the daily one. Tries and streak live
 * in the preferences. Outside a run, onFrame() also asks the leaderboard for the day.
 */
#include "app/DailyRun.hpp"

#include "app/Texts.hpp"
#include "contract/BoardName.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "utils/MD5.hpp"
#include "utils/Saturating.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace glintway {

std::string DailyRun::utcDate(std::time_t when) {
    return BoardName::dateOf(std::chrono::system_clock::from_time_t(when));
}

std::string DailyRun::today() {
    return utcDate(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// The seed depends on the date alone, so devices without a server agree on the day's track.
// Sixteen hexadecimal digits are 64 bits, which just fill the result. Changing the text in front
// of the date would change the track of every day.
std::uint64_t DailyRun::offlineSeed(const std::string& date) {
    const std::string digest = MD5::MD5Sum("glintway daily " + date);
    return std::stoull(digest.substr(0, 16), nullptr, 16);
}

std::int32_t DailyRun::triesToday() const {
    const engine::PreferencesStore& prefs = const_cast<DailyRun*>(this)->world().preferences();
    // The count belongs to the date stored beside it. On a new day it reads as 0 although the old
    // number is still stored; countTry() is what resets it.
    return prefs.getString(kDateKey, "") == today() ? prefs.getInt(kTriesKey, 0) : 0;
}

// Gives "" for text that is not three numbers joined by dashes. Month and leap-year ends come from
// the calendar functions: "2024-03-01" gives 2024-02-29.
std::string DailyRun::dayBefore(const std::string& date) {
    std::tm tm{};
    if (std::sscanf(date.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) {
        return "";
    }
    // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // Starting from noon, a step of 24 hours lands on noon of the day before, far from either
    // midnight. timegm() reads the fields as UTC, so the device's time zone plays no part.
    tm.tm_hour = 12;
    return utcDate(timegm(&tm) - 24 * 60 * 60);
}

std::int32_t DailyRun::streak() const {
    const engine::PreferencesStore& prefs = const_cast<DailyRun*>(this)->world().preferences();
    const std::string last = prefs.getString(kStreakDateKey, "");
    const std::string now = today();
    // Still going while today's run may yet be played.
    if (last != now && last != dayBefore(now)) {
        // A broken streak only reads as 0 here. The stored number stays until countTry() starts
        // again from 1.
        return 0;
    }
    return prefs.getInt(kStreakKey, 0);
}

std::int64_t DailyRun::secondsToNextDay(std::time_t now) {
    constexpr std::int64_t kDay = 24 * 60 * 60;
    const auto t = static_cast<std::int64_t>(now);
    // The second modulo keeps the remainder in 0 to 86399 for times before 1970 too: -1 gives
    // 86399 and so 1 second left. The result runs from 1 to 86400, the latter exactly at midnight.
    return kDay - ((t % kDay) + kDay) % kDay;
}

std::string DailyRun::clock(std::int64_t seconds) {
    // Hours are neither padded nor wrapped: 3725 gives "1:02:05" and a full day "24:00:00".
    return fmt::format("{}:{:02d}:{:02d}", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

std::string DailyRun::line(std::time_t now) const {
    std::string text = Texts::format("daily_tries", {std::to_string(triesToday())});
    if (const std::int32_t days = streak(); days > 0) {
        text += "  \xC2\xB7  " + Texts::count("daily_streak", days);
    }
    return text + "  \xC2\xB7  " + Texts::format("daily_next", {clock(secondsToNextDay(now))});
}

void DailyRun::countTry(const std::string& date) {
    engine::PreferencesStore& prefs = world().preferences();
    // A day played extends the streak when the day before was played too.
    const std::string last = prefs.getString(kStreakDateKey, "");
    // Only the first run of a date touches the streak. With 4 days stored, a run on the day after
    // the last one makes 5, a longer gap makes 1, and further runs on the same date change
    // nothing.
    if (last != date) {
        const std::int32_t days = last == dayBefore(date) ? prefs.getInt(kStreakKey, 0) + 1 : 1;
        prefs.setInt(kStreakKey, days);
        prefs.setString(kStreakDateKey, date);
    }
    // The tries keep a date of their own, apart from the streak's. A new date sets the count to 0,
    // and the line below then makes it 1.
    if (prefs.getString(kDateKey, "") != date) {
        prefs.setString(kDateKey, date);
        prefs.setInt(kTriesKey, 0);
    }
    prefs.setInt(kTriesKey, Saturating::increment(prefs.getInt(kTriesKey, 0)));
}

std::string DailyRun::boardOfToday() const {
    const std::string date = today();
    // The name the server gave is used only while its date is still today's; past midnight the
    // name is built from the new date.
    return known_ && known_->date == date ? known_->board : BoardName::dailyOf(date).text();
}

void DailyRun::learnDay(LeaderboardClient& client) {
    // Called frame after frame, so it leaves at once while a request is out, when today is known
    // already, or until the waiting time after a failure has passed.
    if (asking_ || (known_ && known_->date == today()) || world().realtimeSinceStartup() < askAt_) {
        return;
    }
    // Set before the request goes out, so an answer that came within the call itself would still
    // find the flag and clear it.
    asking_ = true;
    const std::uint64_t ask = ++ask_;
    client.daily([self = engine::Ref<DailyRun>(this),
                  ask](const LeaderboardClient::Answer<LeaderboardClient::Daily>& a) {
        DailyRun* d = self.get();
        // The answer may come after this component is gone, or after a newer request took its
        // place. Neither may touch the state.
        if (d == nullptr || d->ask_ != ask) {
            return;
        }
        d->asking_ = false;
        // A day in another mode than the daily one counts as a failure, and the question is put
        // again after kAskAgainSeconds.
        if (a.ok() && RunRecord::modeNamed(a.value->mode) == BoardName::kDailyMode) {
            d->known_ = *a.value;
        } else {
            d->askAt_ = d->world().realtimeSinceStartup() + kAskAgainSeconds;
        }
    });
}

void DailyRun::Play() {
    GameManager* game = GameManager::instance.get();
    // Only from the menu, with no other run on its way.
    if (armed_ || game == nullptr || game->gameState != GameManager::GameState::menu || game->isReplaying() ||
        game->isPlayPending()) {
        // An armed run also ends up here, so a second tap does not go through nextTry() again and
        // take another ticket.
        return;
    }
    begin(nextTry());
}

// Chooses the seed in three ways: no client gives the date's own seed, a ticket in hand gives a
// ranked run on the ticket's seed, and a client without a ticket gives an unranked run on the
// server's seed if known, else on the date's own. It can take a ticket from the client, so call it
// only for a run that is about to be played.
DailyRun::Day DailyRun::nextTry() {
    const std::string date = today();
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr) {
        return {date, "", offlineSeed(date), false, ""};
    }
    const std::string board = boardOfToday();
    if (auto ticket = client->takeTicket(board)) {
        const auto parsed = BoardName::parse(board);
        // The date is read back from the board's name, so the try is counted for the day the
        // ticket belongs to.
        return {parsed ? parsed->date() : date, board, ticket->seed, true, ticket->id};
    }
    // Played now, unranked: on the day's track when the server told it.
    const std::string why = client->ticketFailure(board);
    world().log().log(fmt::format("Daily run: no ticket in hand for {} ({}); this one is unranked", board,
                                  why.empty() ? "not fetched yet" : why));
    const bool knownToday = known_ && known_->date == date;
    return {date, "", knownToday ? known_->seed : offlineSeed(date), false, ""};
}

void DailyRun::begin(Day day) {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    game->colorMode = true;
    // The seed has to be set before the reset, which lays the track anew.
    game->setNextTrackSeed(day.seed);
    game->resetGame(); // the menu's track came from another seed
    if (day.ranked) {
        game->setNextRunTicket(day.ticket, day.seed);
    }
    day_ = std::move(day);
    armed_ = true;
    // Leaves the play command to onFrame(), which sends it once the game is in the menu.
    asked_ = false;
    running_ = false;
}

void DailyRun::OnPlayingAgain() {
    GameManager* game = GameManager::instance.get();
    // running_ outlasts the game over and is cleared only at the menu, so it still tells here that
    // the run just ended was the daily one.
    if (game == nullptr || !running_ || !day_ || game->isReplaying()) {
        return;
    }
    // The day's next try: on a ticket of its own when one is in hand.
    Day next = nextTry();
    game->colorMode = true;
    game->setNextTrackSeed(next.seed);
    if (next.ranked) {
        game->setNextRunTicket(next.ticket, next.seed);
    }
    day_ = std::move(next);
    // The play command follows from the controller itself.
    armed_ = true;
    // Marked as asked already, so that onFrame() does not send a second play command.
    asked_ = true;
}

bool DailyRun::claims(const RunRecord& record) const {
    // The seed and mode must match as well, so a record of some other run is not taken for the
    // day's.
    return running_ && day_ && record.seed == day_->seed && record.mode == RunRecord::Mode::colours;
}

void DailyRun::onFrame() {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    const GameManager::GameState state = game->gameState;
    // True for one frame only, when the state turns to game. It covers a start from the menu and
    // one straight from a game over.
    const bool started = state == GameManager::GameState::game && lastState_ != GameManager::GameState::game;
    lastState_ = state;
    if (started) {
        // Whatever started, the run that ends next is the daily run only if
        // this is the one asked for (not "Play again" after it, not a replay).
        running_ =
            armed_ && !game->isReplaying() && day_ && game->trackSeed() == day_->seed && game->colorMode;
        // Whichever run started uses up the request, so a daily run that lost its place does not
        // begin later by surprise.
        armed_ = false;
        if (running_) {
            // Counted at the start, so a run given up halfway is a try too. The date is the one
            // fixed when the run was asked for, even if midnight has passed since.
            countTry(day_->date);
        }
    }
    if (armed_) {
        if (game->isReplaying()) {
            armed_ = false; // a replay took the track
        } else if (state == GameManager::GameState::menu && !asked_) {
            // Kept by the controller until the day's track is laid.
            asked_ = true;
            game->OnPlayColorClicked();
        }
    }
    if (running_ && state == GameManager::GameState::menu) {
        running_ = false;
    }
    if (LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
        client != nullptr && state != GameManager::GameState::game) {
        learnDay(*client);
    }
    showTag(*game, state);
    if (engine::Text* t = triesText.get(); t != nullptr && state != GameManager::GameState::game) {
        // Only when it changes (the countdown: once a second), never in a run.
        const std::string shown =
            line(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
        if (shown != t->text) {
            t->text = shown;
        }
    }
}

void DailyRun::showTag(const GameManager& game, GameManager::GameState state) {
    const bool inRun = state == GameManager::GameState::game || state == GameManager::GameState::over;
    // A run played without a ticket while a leaderboard is set says so.
    const bool unranked = inRun && !running_ && !game.isReplaying() && leaderboard && leaderboard->online() &&
                          game.runRecord().ticket.empty();
    const bool shown = (running_ && inRun) || unranked;
    if (engine::GameObject* t = tag.get(); t != nullptr && t->activeSelf() != shown) {
        t->setActive(shown);
    }
    if (engine::Text* t = tagText.get(); t != nullptr && shown) {
        // With the tag shown and running_ false, only the unranked case is left, so the general
        // text fits. A daily run gets its own text, with or without a ticket.
        std::string text = !running_ || !day_ ? Texts::get("run_tag_unranked")
                           : day_->ranked     ? Texts::get("daily_tag")
                                              : Texts::get("daily_tag_unranked");
        if (t->text != text) {
            t->text = std::move(text);
        }
    }
}

} // namespace glintway
