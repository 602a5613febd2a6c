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

std::uint64_t DailyRun::offlineSeed(const std::string& date) {
    const std::string digest = MD5::MD5Sum("glintway daily " + date);
    return std::stoull(digest.substr(0, 16), nullptr, 16);
}

std::int32_t DailyRun::triesToday() const {
    const engine::PreferencesStore& prefs = const_cast<DailyRun*>(this)->world().preferences();
    return prefs.getString(kDateKey, "") == today() ? prefs.getInt(kTriesKey, 0) : 0;
}

std::string DailyRun::dayBefore(const std::string& date) {
    std::tm tm{};
    if (std::sscanf(date.c_str(), "%d-%d-%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) {
        return "";
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_hour = 12;
    return utcDate(timegm(&tm) - 24 * 60 * 60);
}

std::int32_t DailyRun::streak() const {
    const engine::PreferencesStore& prefs = const_cast<DailyRun*>(this)->world().preferences();
    const std::string last = prefs.getString(kStreakDateKey, "");
    const std::string now = today();
    // Still going while today's run may yet be played.
    if (last != now && last != dayBefore(now)) {
        return 0;
    }
    return prefs.getInt(kStreakKey, 0);
}

std::int64_t DailyRun::secondsToNextDay(std::time_t now) {
    constexpr std::int64_t kDay = 24 * 60 * 60;
    const auto t = static_cast<std::int64_t>(now);
    return kDay - ((t % kDay) + kDay) % kDay;
}

std::string DailyRun::clock(std::int64_t seconds) {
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
    if (last != date) {
        const std::int32_t days = last == dayBefore(date) ? prefs.getInt(kStreakKey, 0) + 1 : 1;
        prefs.setInt(kStreakKey, days);
        prefs.setString(kStreakDateKey, date);
    }
    if (prefs.getString(kDateKey, "") != date) {
        prefs.setString(kDateKey, date);
        prefs.setInt(kTriesKey, 0);
    }
    prefs.setInt(kTriesKey, Saturating::increment(prefs.getInt(kTriesKey, 0)));
}

void DailyRun::Play() {
    GameManager* game = GameManager::instance.get();
    // Only from the menu, with no other run on its way.
    if (fetching_ || armed_ || game == nullptr || game->gameState != GameManager::GameState::menu ||
        game->isReplaying() || game->isPlayPending()) {
        return;
    }
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr) {
        begin({today(), "", offlineSeed(today()), false});
        return;
    }
    fetching_ = true;
    const std::uint64_t ask = ++ask_;
    client->daily([self = engine::Ref<DailyRun>(this),
                   ask](const LeaderboardClient::Answer<LeaderboardClient::Daily>& a) {
        DailyRun* d = self.get();
        if (d == nullptr || d->ask_ != ask) {
            return;
        }
        d->fetching_ = false;
        if (a.ok() && RunRecord::modeNamed(a.value->mode) == BoardName::kDailyMode) {
            d->begin({a.value->date, a.value->board, a.value->seed, true});
        } else {
            d->world().log().log(fmt::format("Daily run: no day from the server ({}); this one is unranked",
                                             a.ok() ? "not a colour run" : a.failure.reason));
            d->begin({today(), "", offlineSeed(today()), false});
        }
    });
}

void DailyRun::begin(Day day) {
    GameManager* game = GameManager::instance.get();
    // The answer may come when the player has gone on to something else.
    if (game == nullptr || game->gameState != GameManager::GameState::menu || game->isReplaying() ||
        game->isPlayPending()) {
        return;
    }
    game->colorMode = true;
    game->setNextTrackSeed(day.seed);
    game->resetGame(); // the menu's track came from another seed
    day_ = std::move(day);
    armed_ = true;
    asked_ = false;
    running_ = false;
}

void DailyRun::OnPlayingAgain() {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr || !running_ || !day_ || game->isReplaying()) {
        return;
    }
    game->colorMode = true;
    game->setNextTrackSeed(day_->seed);
    // The play command follows from the controller itself.
    armed_ = true;
    asked_ = true;
}

bool DailyRun::claims(const RunRecord& record) const {
    return running_ && day_ && record.seed == day_->seed && record.mode == RunRecord::Mode::colours;
}

void DailyRun::onFrame() {
    GameManager* game = GameManager::instance.get();
    if (game == nullptr) {
        return;
    }
    const GameManager::GameState state = game->gameState;
    const bool started = state == GameManager::GameState::game && lastState_ != GameManager::GameState::game;
    lastState_ = state;
    if (started) {
        // Whatever started, the run that ends next is the daily run only if
        // this is the one asked for (not "Play again" after it, not a replay).
        running_ =
            armed_ && !game->isReplaying() && day_ && game->trackSeed() == day_->seed && game->colorMode;
        armed_ = false;
        if (running_) {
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
    const bool shown =
        running_ && (state == GameManager::GameState::game || state == GameManager::GameState::over);
    if (engine::GameObject* t = tag.get(); t != nullptr && t->activeSelf() != shown) {
        t->setActive(shown);
    }
    if (engine::Text* t = tagText.get(); t != nullptr && shown && day_) {
        t->text = day_->ranked ? Texts::get("daily_tag") : Texts::get("daily_tag_unranked");
    }
    if (engine::Text* t = triesText.get(); t != nullptr && state != GameManager::GameState::game) {
        // Only when it changes (the countdown: once a second), never in a run.
        const std::string shown =
            fetching_ ? Texts::get("loading")
                      : line(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
        if (shown != t->text) {
            t->text = shown;
        }
    }
}

} // namespace glintway
