/*
 * Loads the rows of the chosen score tab, picks the run that may be sent from it, and starts
 * replays of listed runs. A refresh first looks for the run to send and then loads the board; the
 * answers come back through callbacks that end in finishIfDone or fail. Without a client, or when
 * the board cannot be fetched, the rows come from the run archive instead. Each load and each
 * download takes a new number, and an answer carrying an older number is dropped, so a slow reply
 * cannot overwrite a newer tab.
 */
#include "app/ScoresModel.hpp"

#include "app/RunArchive.hpp"
#include "app/Texts.hpp"
#include "app/UploadFlow.hpp"
#include "contract/BoardName.hpp"
#include "engine/World.hpp"
#include "game/GameManager.hpp"
#include "services/OvGlobals.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace glintway {

using Client = LeaderboardClient;

namespace {

// Daily would fall to colours here, so callers deal with the daily tab before they ask.
RunRecord::Mode modeOf(ScoresModel::Tab tab) {
    return tab == ScoresModel::Tab::shapes ? RunRecord::Mode::shapes : RunRecord::Mode::colours;
}

} // namespace

// Acts on changes only: the screen opening reloads everything, while a run ending just looks again
// for the run to send. wasShown_ also tells ShowTab whether the screen was open at the last frame.
void ScoresModel::onFrame() {
    const engine::GameObject* s = screen.get();
    const bool shown = s != nullptr && s->activeInHierarchy();
    if (shown && !wasShown_) {
        Refresh();
    }
    wasShown_ = shown;
    // A run just ended: it may be the one to send now.
    const GameManager* game = GameManager::instance.get();
    const bool over = game != nullptr && game->gameState == GameManager::GameState::over;
    if (over && !wasOver_) {
        findToSend();
    }
    wasOver_ = over;
}

void ScoresModel::ShowColours() {
    ShowTab(static_cast<std::int32_t>(Tab::colours));
}
void ScoresModel::ShowShapes() {
    ShowTab(static_cast<std::int32_t>(Tab::shapes));
}
void ScoresModel::ShowDaily() {
    ShowTab(static_cast<std::int32_t>(Tab::daily));
}

// Out-of-range numbers are clamped, so 7 becomes 2 and -3 becomes 0. Choosing the open tab again
// does nothing while it is loading or loaded, but after a failure it tries again.
void ScoresModel::ShowTab(std::int32_t tab) {
    const Tab t = static_cast<Tab>(std::clamp(tab, 0, 2));
    if (t == tab_ && status_ != Status::failed && wasShown_) {
        return;
    }
    tab_ = t;
    Refresh();
}

void ScoresModel::Refresh() {
    // Leaving the loading state also makes a replay still on its way be dropped when it arrives.
    watching_ = Watching::idle;
    if (dailyDate_.empty()) {
        dailyDate_ = DailyRun::today();
    }
    // This comes before load because it may move the daily date and board on to those of the last
    // daily run, which load then uses.
    findToSend();
    load();
}

// The board name the server gave wins; until there is one, the name is derived from the date.
std::string ScoresModel::dailyBoardName() const {
    return dailyBoard_.empty() ? BoardName::dailyOf(dailyDate_).text() : dailyBoard_;
}

// --- Loading ---------------------------------------------------------------------

void ScoresModel::load() {
    // From here on, answers to earlier loads no longer match ask_ and are ignored.
    const std::uint64_t ask = ++ask_;
    ++revision_;
    rows_.clear();
    ownRow_.reset();
    of_ = 0;
    board_ = tab_ == Tab::daily ? dailyBoardName() : RunRecord::modeName(modeOf(tab_));
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr) {
        // Having no client is a state of its own, not a failure: the kept runs are the whole list.
        status_ = Status::local;
        rows_ = keptRows();
        return;
    }
    status_ = Status::loading;
    if (tab_ != Tab::daily) {
        loadBoard(board_, ask);
        return;
    }
    // The day's board comes with the day.
    client->daily([self = engine::Ref<ScoresModel>(this), ask](const Client::Answer<Client::Daily>& a) {
        ScoresModel* m = self.get();
        if (m == nullptr || m->ask_ != ask) {
            return;
        }
        if (!a.ok()) {
            m->fail(ask);
            return;
        }
        // Date and board are replaced together, since the kept runs are looked up by the one and
        // sent to the other. The run to send has to be found again because the day may differ from
        // the one assumed before the answer.
        m->dailyDate_ = a.value->date;
        m->dailyBoard_ = a.value->board;
        m->board_ = a.value->board;
        m->findToSend();
        m->loadBoard(m->board_, ask);
    });
}

// Sends two requests, one for the top rows and one for the player's own place, and lets whichever
// answer comes last finish the load.
void ScoresModel::loadBoard(const std::string& board, std::uint64_t ask) {
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr) {
        fail(ask);
        return;
    }
    // The count and the partial results are reset before either request goes out, so an answer
    // finds them ready however soon it comes.
    waitingFor_ = 2;
    boardFailed_ = false;
    boardRows_.reset();
    aroundRow_.reset();
    const auto self = engine::Ref<ScoresModel>(this);
    const std::string me = client->playerId();
    client->board(board, kTopRows, 0, [self, ask, me](const Client::Answer<Client::Board>& a) {
        ScoresModel* m = self.get();
        if (m == nullptr || m->ask_ != ask) {
            return;
        }
        --m->waitingFor_;
        if (!a.ok()) {
            // The failure is only noted; fail runs once the other answer is in too.
            m->boardFailed_ = true;
        } else {
            std::vector<Row> rows;
            for (const Client::Entry& e : a.value->entries) {
                // With no player id yet, no row is marked as the player's, even if an entry's id
                // were empty as well.
                rows.push_back(
                    {e.rank, e.name, e.score, e.runId, "", !me.empty() && e.playerId == me, false});
            }
            m->of_ = a.value->of;
            m->boardRows_ = std::move(rows);
        }
        m->finishIfDone(ask);
    });
    client->around(board, 0, [self, ask, me](const Client::Answer<Client::Around>& a) {
        ScoresModel* m = self.get();
        if (m == nullptr || m->ask_ != ask) {
            return;
        }
        --m->waitingFor_;
        // No run of the player's on the board is no failure: no own row.
        if (a.ok()) {
            for (const Client::Entry& e : a.value->entries) {
                if (e.playerId == me) {
                    m->aroundRow_ = Row{e.rank, e.name, e.score, e.runId, "", true, false};
                }
            }
        }
        m->finishIfDone(ask);
    });
}

// Called after each answer: the first leaves waitingFor_ at 1 and returns here, the second brings
// it to 0 and goes on. Only the top rows are essential; a missing own place still ends in ready.
void ScoresModel::finishIfDone(std::uint64_t ask) {
    if (waitingFor_ > 0 || ask != ask_) {
        return;
    }
    if (boardFailed_ || !boardRows_) {
        fail(ask);
        return;
    }
    rows_ = std::move(*boardRows_);
    boardRows_.reset();
    ++revision_;
    // The own row is shown apart only when the top rows don't already hold it, so the player is
    // not listed twice.
    const bool listed = std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.own; });
    if (aroundRow_ && !listed) {
        ownRow_ = aroundRow_;
    }
    status_ = Status::ready;
}

// Falls back to the kept runs but leaves the status at failed, which is what lets ShowTab retry
// the same tab.
void ScoresModel::fail(std::uint64_t ask) {
    if (ask != ask_) {
        return;
    }
    status_ = Status::failed;
    ownRow_.reset();
    // Offline, the board is the player's own runs kept here, each watchable.
    if (tab_ == Tab::daily && dailyDate_.empty()) {
        dailyDate_ = DailyRun::today();
    }
    rows_ = keptRows();
    ++revision_;
}

// Builds rows from the archive. They carry a file and no run id, the reverse of the server's rows,
// and watch tells the two apart by that.
std::vector<ScoresModel::Row> ScoresModel::keptRows() const {
    std::vector<Row> rows;
    if (runsFolder.empty()) {
        return rows;
    }
    const RunArchive archive(runsFolder);
    // With a leaderboard set, a run played without a ticket says it is unranked.
    const bool marksUnranked = online();
    const auto add = [&](const std::filesystem::path& file, bool unranked) {
        // A damaged file is no run to show.
        if (const Result<RunRecord> r = RunArchive::read(file)) {
            // The rank is the place among readable files: if the second of three is damaged, the
            // third gets rank 2.
            rows.push_back({static_cast<std::int32_t>(rows.size()) + 1,
                            Texts::playerName(OvGlobals::playerName), r->score, "", file.string(), true,
                            unranked || (marksUnranked && r->ticket.empty())});
        }
    };
    if (tab_ == Tab::daily) {
        std::error_code ec;
        for (const bool ranked : {true, false}) {
            if (const auto file = archive.dailyFile(dailyDate_, ranked); std::filesystem::exists(file, ec)) {
                add(file, !ranked);
            }
        }
        // The ranked run was added first, but the order is by score: ranked 40 and unranked 55
        // become 55 at rank 1 and 40 at rank 2. On equal scores the stable sort leaves the ranked
        // run first. The ranks given while adding are then out of date and are set again.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.score > b.score; });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].rank = static_cast<std::int32_t>(i) + 1;
        }
        return rows;
    }
    for (const auto& file : archive.runsOf(modeOf(tab_))) {
        // Counts rows rather than files, so damaged files don't use up places.
        if (rows.size() >= static_cast<std::size_t>(kTopRows)) {
            break;
        }
        add(file, false);
    }
    return rows;
}

// --- Sending ----------------------------------------------------------------------

void ScoresModel::findToSend() {
    // Cleared first, so each early return below means there is nothing to send.
    toSend_.reset();
    onlyUnranked_ = false;
    if (runsFolder.empty()) {
        return;
    }
    const RunArchive archive(runsFolder);
    const auto keep = [&](std::string board, RunRecord record) {
        // Read back whole, a kept record writes again.
        std::string text = record.toText().value();
        // The digest is of exactly the text kept beside it, since the client is later asked about
        // the run by board and digest.
        std::string digest = LeaderboardClient::digestOf(text);
        toSend_ = ToSend{std::move(board), std::move(record), std::move(text), std::move(digest)};
    };
    if (tab_ != Tab::daily) {
        // The best run played on a ticket: one without is unranked and stays
        // here, and one the server refused for good (its ticket used up, say)
        // gives way to the next.
        const std::string board = RunRecord::modeName(modeOf(tab_));
        const LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
        // Set once any file can be read, to tell "only unranked runs" from "no runs at all".
        bool kept = false;
        std::optional<RunRecord> refused;
        for (const auto& file : archive.runsOf(modeOf(tab_))) {
            Result<RunRecord> r = RunArchive::read(file);
            if (!r) {
                continue;
            }
            kept = true;
            if (r->ticket.empty()) {
                continue;
            }
            // Made the same way as in keep, so the refusal is looked up under the digest the run
            // would be sent with.
            const std::string digest = LeaderboardClient::digestOf(r->toText().value());
            if (const auto refusal = client != nullptr ? client->refusalOf(board, digest) : std::nullopt;
                refusal && UploadFlow::refusesForGood(*refusal)) {
                // Only the first refused run is remembered. With runs refused, without a ticket,
                // and acceptable, in that order, the third is kept; without the third, the first
                // is kept so its refusal can be explained.
                if (!refused) {
                    refused = std::move(r).value();
                }
                continue;
            }
            keep(board, std::move(r).value());
            return;
        }
        // Only runs the server will not take: the best of them, to say why.
        if (refused) {
            keep(board, std::move(*refused));
        }
        // A refused run fills toSend_, so this is true only when each readable run lacks a ticket.
        onlyUnranked_ = kept && !toSend_;
        return;
    }
    if (dailyDate_.empty()) {
        dailyDate_ = DailyRun::today();
    }
    // The day of the daily run played last, if the server gave it.
    if (const DailyRun* d = daily.get(); d != nullptr && d->day() && d->day()->ranked) {
        // A day earlier than the one already held is ignored, so the date never goes back here.
        if (d->day()->date >= dailyDate_) {
            dailyDate_ = d->day()->date;
            dailyBoard_ = d->day()->board;
        }
    }
    if (std::optional<RunRecord> best = archive.bestDaily(dailyDate_, true); best && !best->ticket.empty()) {
        keep(dailyBoardName(), std::move(*best));
    } else {
        // A run in the ranked file but without a ticket counts as unranked too.
        onlyUnranked_ = best.has_value() || archive.bestDaily(dailyDate_, false).has_value();
    }
}

// --- Watching ----------------------------------------------------------------------

void ScoresModel::WatchRow(std::int32_t index) {
    if (index >= 0 && static_cast<std::size_t>(index) < rows_.size()) {
        watch(rows_[static_cast<std::size_t>(index)]);
    }
}

void ScoresModel::WatchOwn() {
    if (ownRow_) {
        watch(*ownRow_);
    }
}

// The facts are copied out of the row and the tab, so they still hold after the list is replaced
// or another tab is chosen.
ReplayController::WatchInfo ScoresModel::watchInfo(const Row& row) const {
    ReplayController::WatchInfo info;
    info.name = row.name;
    info.score = row.score;
    info.from = ReplayController::WatchInfo::From::scores;
    info.tab = static_cast<std::int32_t>(tab_);
    info.runId = row.runId;
    switch (tab_) {
    case Tab::colours:
        info.board = Texts::get("tab_colours");
        break;
    case Tab::shapes:
        info.board = Texts::get("tab_shapes");
        break;
    case Tab::daily:
        info.board = Texts::get("tab_daily") + " " + dailyDate_;
        break;
    }
    return info;
}

// Plays a kept run straight from its file, or downloads the server's copy by run id. A row with
// neither does nothing.
void ScoresModel::watch(const Row& row) {
    ReplayController* r = replay.get();
    if (r == nullptr) {
        return;
    }
    if (!row.file.empty()) {
        Result<RunRecord> record = RunArchive::read(row.file);
        if (!record) {
            world().log().logWarning(
                fmt::format("Scores: the run {} cannot be watched: {}", row.file, record.error().message));
            watching_ = Watching::failed;
            return;
        }
        // This also cancels a download in progress: its answer finds the state no longer loading
        // and is dropped.
        watching_ = Watching::idle;
        r->Watch(std::move(record).value(), watchInfo(row));
        return;
    }
    LeaderboardClient* client = leaderboard ? leaderboard->get() : nullptr;
    if (client == nullptr || row.runId.empty()) {
        return;
    }
    watching_ = Watching::loading;
    const std::uint64_t ask = ++watchAsk_;
    client->run(row.runId, [self = engine::Ref<ScoresModel>(this), ask,
                            info = watchInfo(row)](const Client::Answer<Client::Run>& a) {
        ScoresModel* m = self.get();
        // Both checks are needed: the number drops an answer overtaken by a newer download, the
        // state drops one cancelled by a refresh or by watching a kept run.
        if (m == nullptr || m->watchAsk_ != ask || m->watching_ != Watching::loading) {
            return;
        }
        // The player left the screen while it came: no replay out of nowhere.
        if (const engine::GameObject* s = m->screen.get(); s == nullptr || !s->activeInHierarchy()) {
            m->watching_ = Watching::idle;
            return;
        }
        if (!a.ok()) {
            m->watching_ = Watching::failed;
            return;
        }
        Result<RunRecord> record = RunRecord::fromText(a.value->record);
        if (!record) {
            m->world().log().logWarning(
                fmt::format("Scores: the server's run cannot be replayed: {}", record.error().message));
            m->watching_ = Watching::failed;
            return;
        }
        m->watching_ = Watching::idle;
        if (ReplayController* r = m->replay.get()) {
            r->Watch(std::move(record).value(), info);
        }
    });
}

} // namespace glintway
