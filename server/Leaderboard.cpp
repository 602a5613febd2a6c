#include "server/Leaderboard.hpp"

#include "contract/Identifiers.hpp"
#include "contract/RunFingerprint.hpp"
#include "server/Crypto.hpp"
#include "server/PlayerName.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>

#include <future>

namespace glintway::server {

namespace {

using std::chrono::system_clock;

std::int64_t toMs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

const char* kBoards =
    "boards are colours, shapes, daily-YYYY-MM-DD and colours-week-YYYY-Www / shapes-week-YYYY-Www";

ApiError recordError(const glintway::Error& e) {
    if (e.code == RunRecord::reasonName(RunRecord::Reason::tooLarge)) {
        return ApiError(413, "too_large", e.message);
    }
    if (e.code == RunRecord::reasonName(RunRecord::Reason::unknownVersion)) {
        return ApiError(422, "unknown_version", e.message);
    }
    return ApiError(400, "bad_record", fmt::format("{}: {}", e.code, e.message));
}

const char* outcomeName(RunVerifier::Result::Outcome o) {
    switch (o) {
    case RunVerifier::Result::Outcome::matches:
        return "matches";
    case RunVerifier::Result::Outcome::mismatch:
        return "mismatch";
    case RunVerifier::Result::Outcome::refused:
        return "refused";
    case RunVerifier::Result::Outcome::tooCostly:
        return "too_costly";
    }
    return "unknown";
}

} // namespace

struct Leaderboard::Checked {
    Store::Player player;
    BoardName board;
    RunRecord record;
    std::string fingerprint;
    // Set when the run is already on the board: the answer, with no replay.
    std::optional<Accepted> earlier;
};

Leaderboard::Leaderboard(Store& store, const DailySeed& daily, VerifierPool& verifier, WorkQueue& storeWork,
                         Metrics& metrics, Clock clock)
    : store_(store), daily_(daily), verifier_(verifier), storeWork_(storeWork), metrics_(metrics),
      clock_(clock ? std::move(clock) : Clock([] { return system_clock::now(); })) {}

ApiError Leaderboard::storeFault(const char* what, const glintway::Error& e) const {
    ServerLog::error(fmt::format("{}: {} ({})", what, e.message, e.code));
    return ApiError::unavailable("the database did not answer; nothing was stored, try again");
}

// --- Players -----------------------------------------------------------------------

Result<Leaderboard::NewPlayer, ApiError> Leaderboard::createPlayer(std::string_view rawName) {
    std::string why;
    auto name = PlayerName::check(rawName, &why);
    if (!name) {
        return fail(ApiError(400, "bad_name", why));
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        NewPlayer p{Crypto::randomId(), Crypto::randomToken(), *name};
        auto made = store_.createPlayer(p.id, p.name, Crypto::sha256Hex(p.token), toMs(clock_()));
        if (!made) {
            return fail(storeFault("a new player", made.error()));
        }
        if (*made) {
            return p;
        }
        // 122 random bits collided: draw again.
    }
    return fail(ApiError(500, "internal", "could not make a player id; try again"));
}

Result<Store::Player, ApiError> Leaderboard::playerOfToken(const std::string& token) {
    auto player = store_.playerByTokenHash(Crypto::sha256Hex(token));
    if (!player) {
        return fail(storeFault("a token", player.error()));
    }
    if (!*player) {
        return fail(ApiError(401, "unauthorized", "this token belongs to no player"));
    }
    return **player;
}

Result<Store::Player, ApiError> Leaderboard::rename(const Store::Player& player, std::string_view rawName) {
    std::string why;
    auto name = PlayerName::check(rawName, &why);
    if (!name) {
        return fail(ApiError(400, "bad_name", why));
    }
    auto renamed = store_.renamePlayer(player.id, *name);
    if (!renamed) {
        return fail(storeFault("a rename", renamed.error()));
    }
    if (!*renamed) {
        return fail(ApiError(404, "not_found", "no such player"));
    }
    return Store::Player{player.id, *name};
}

// --- Runs --------------------------------------------------------------------------

Result<Leaderboard::Checked, ApiError> Leaderboard::checkBeforeReplay(const Store::Player& player,
                                                                      ApiRequest::Submission submission) {
    const auto board = BoardName::parse(submission.board);
    if (!board) {
        return fail(ApiError(422, "wrong_board", kBoards));
    }
    if (board->kind() == BoardName::Kind::weekly) {
        return fail(
            ApiError(422, "wrong_board",
                     fmt::format("{} takes no runs of its own: send them to {}, they count on their week too",
                                 board->text(), RunRecord::modeName(board->mode()))));
    }
    Result<RunRecord> decoded = RunRecord::fromText(submission.record);
    if (!decoded) {
        return fail(recordError(decoded.error()));
    }
    Checked c{player, *board, std::move(decoded).value(), {}, {}};
    if (c.record.mode != board->mode()) {
        return fail(ApiError(422, "wrong_board",
                             fmt::format("a {} run cannot go on the board {}",
                                         RunRecord::modeName(c.record.mode), board->text())));
    }
    const auto now = clock_();
    if (board->kind() == BoardName::Kind::daily) {
        if (!board->takesRunsAt(now)) {
            return fail(ApiError(
                422, "wrong_board",
                fmt::format("{} takes no runs now (today is {})", board->text(), BoardName::dateOf(now))));
        }
        if (c.record.seed != daily_.seedOf(board->date())) {
            return fail(ApiError(422, "wrong_board",
                                 fmt::format("the run was not played on the seed of {}", board->date())));
        }
    }
    if (c.record.score > Store::kMaxScore) {
        return fail(ApiError(413, "too_large", "the score is beyond any run"));
    }
    // (Further checks of a run before its replay go here: its ticket, its
    // version, its player's CPU budget.)

    c.fingerprint = RunFingerprint::of(*board, c.record);
    auto earlier = store_.findRun(board->text(), c.fingerprint, player.id);
    if (!earlier) {
        return fail(storeFault("a run's copies", earlier.error()));
    }
    if (*earlier) {
        if ((*earlier)->kind == Store::SubmitResult::Kind::taken) {
            return fail(ApiError(409, "duplicate_run", "this run was sent by another player"));
        }
        const auto& e = **earlier;
        c.earlier = Accepted{e.runId, board->text(), e.score, e.standing, e.newBest, true, std::nullopt};
    }
    return c;
}

Result<Leaderboard::Accepted, ApiError> Leaderboard::decideAfterReplay(const Checked& c,
                                                                       const VerifierPool::Replayed& replay) {
    const RunVerifier::Result& result = replay.result;
    metrics_.countVerification(outcomeName(result.outcome), replay.cpuSeconds);
    if (replay.failure) {
        try {
            std::rethrow_exception(replay.failure);
        } catch (const std::exception& e) {
            ServerLog::error(fmt::format("a replay failed: {}", e.what()));
        } catch (...) {
            ServerLog::error("a replay failed");
        }
        return fail(ApiError(500, "internal", "the run could not be checked"));
    }
    switch (result.outcome) {
    case RunVerifier::Result::Outcome::matches:
        break;
    case RunVerifier::Result::Outcome::mismatch:
        return fail(ApiError(422, "replay_mismatch", result.reason));
    case RunVerifier::Result::Outcome::refused:
        return fail(ApiError(422, "unknown_version", result.reason));
    case RunVerifier::Result::Outcome::tooCostly:
        return fail(ApiError(413, "too_large", result.reason));
    }
    // (The decision on a replayed run goes here: held for review, its CPU
    // charged to its player.)

    const auto now = clock_();
    Store::NewRun run;
    run.id = Crypto::randomId();
    run.board = c.board.text();
    run.playerId = c.player.id;
    run.score = result.score;
    run.steps = result.steps;
    run.fingerprint = c.fingerprint;
    auto text = c.record.toText();
    if (!text) {
        return fail(ApiError(500, "internal", "the run could not be written back"));
    }
    run.record = std::move(text).value();
    run.acceptedMs = toMs(now);
    // A run on an all-time board counts on the week it is accepted in.
    const auto week = c.board.weekBoardAt(now);
    if (week) {
        run.alsoOn.push_back(week->text());
    }
    auto stored = store_.submitRun(run);
    if (!stored) {
        return fail(storeFault("a run", stored.error()));
    }
    if (stored->kind == Store::SubmitResult::Kind::taken) {
        // The same run won a race from another player's request.
        return fail(ApiError(409, "duplicate_run", "this run was sent by another player"));
    }
    Accepted a{stored->runId,    c.board.text(),  stored->score,
               stored->standing, stored->newBest, stored->kind == Store::SubmitResult::Kind::repeated,
               std::nullopt};
    if (week && !stored->alsoOn.empty()) {
        a.week = stored->alsoOn.front();
    }
    return a;
}

void Leaderboard::submitRun(const Store::Player& player, ApiRequest::Submission submission, Done done) {
    auto checked = checkBeforeReplay(player, std::move(submission));
    if (!checked) {
        return done(fail(std::move(checked).error()));
    }
    if (checked->earlier) {
        return done(*checked->earlier);
    }
    auto run = std::make_shared<Checked>(std::move(checked).value());
    const auto shared = std::make_shared<Done>(std::move(done));
    const bool queued = verifier_.submit(run->record, [this, run, shared](VerifierPool::Replayed replay) {
        // The decision writes to the database: a store worker's job, so the
        // replay worker goes on to the next run.
        auto replayed = std::make_shared<VerifierPool::Replayed>(std::move(replay));
        if (!storeWork_.post(
                [this, run, shared, replayed] { (*shared)(decideAfterReplay(*run, *replayed)); })) {
            (*shared)(fail(ApiError::busy("the server is busy storing runs; send again shortly", 1)));
        }
    });
    if (!queued) {
        const auto wait = verifier_.shedFor(run->record.steps).value_or(1.0);
        (*shared)(fail(ApiError::busy("every replay worker is busy; send again shortly",
                                      static_cast<int>(std::ceil(wait)))));
    }
}

Result<Leaderboard::Accepted, ApiError> Leaderboard::submitRunAndWait(const Store::Player& player,
                                                                      ApiRequest::Submission submission) {
    std::promise<Result<Accepted, ApiError>> answer;
    auto future = answer.get_future();
    submitRun(player, std::move(submission),
              [&answer](Result<Accepted, ApiError> r) { answer.set_value(std::move(r)); });
    return future.get();
}

Result<Store::StoredRun, ApiError> Leaderboard::run(const std::string& runId) {
    if (!Identifiers::isId(runId)) {
        return fail(ApiError(400, "bad_request", "a run id is a lower-case UUID"));
    }
    auto r = store_.run(runId);
    if (!r) {
        return fail(storeFault("a run", r.error()));
    }
    if (!*r) {
        return fail(ApiError(404, "not_found", "no such run"));
    }
    return **r;
}

// --- Boards ------------------------------------------------------------------------

Result<BoardName, ApiError> Leaderboard::readableBoard(std::string_view board) const {
    auto name = BoardName::parse(board);
    if (!name) {
        return fail(ApiError(404, "not_found", kBoards));
    }
    return *name;
}

Result<Leaderboard::BoardPage, ApiError> Leaderboard::top(std::string_view board, std::int64_t limit,
                                                          std::int64_t offset) {
    auto name = readableBoard(board);
    if (!name) {
        return fail(std::move(name).error());
    }
    auto page = store_.top(name->text(), limit, offset);
    if (!page) {
        return fail(storeFault("a board", page.error()));
    }
    BoardPage p{name->text(), page->of, std::move(page->entries), std::nullopt};
    if (!p.entries.empty() && p.entries.back().rank < p.of) {
        p.next = p.entries.back().key;
    }
    return p;
}

Result<Leaderboard::BoardPage, ApiError> Leaderboard::after(std::string_view board, std::int64_t cursor,
                                                            std::int64_t limit) {
    auto name = readableBoard(board);
    if (!name) {
        return fail(std::move(name).error());
    }
    auto page = store_.after(name->text(), cursor, limit);
    if (!page) {
        return fail(storeFault("a board", page.error()));
    }
    BoardPage p{name->text(), page->of, std::move(page->entries), std::nullopt};
    if (!p.entries.empty() && static_cast<std::int64_t>(p.entries.size()) == limit &&
        p.entries.back().rank < p.of) {
        p.next = p.entries.back().key;
    }
    return p;
}

Result<Leaderboard::Around, ApiError> Leaderboard::around(std::string_view board, const std::string& playerId,
                                                          std::int64_t n) {
    auto name = readableBoard(board);
    if (!name) {
        return fail(std::move(name).error());
    }
    if (!Identifiers::isId(playerId)) {
        return fail(ApiError(400, "bad_request", "a player id is a lower-case UUID"));
    }
    auto page = store_.around(name->text(), playerId, n);
    if (!page) {
        return fail(storeFault("a board", page.error()));
    }
    if (!*page) {
        return fail(ApiError(404, "not_found", "this player has no run on this board"));
    }
    Around a{name->text(), (*page)->of, playerId, 0, std::move((*page)->entries)};
    for (const auto& e : a.entries) {
        if (e.playerId == playerId) {
            a.rank = e.rank;
        }
    }
    return a;
}

Result<Leaderboard::BoardPage, ApiError> Leaderboard::players(std::string_view board,
                                                              const std::vector<std::string>& ids) {
    auto name = readableBoard(board);
    if (!name) {
        return fail(std::move(name).error());
    }
    if (ids.size() > Store::kMaxIds) {
        return fail(ApiError(400, "bad_request", fmt::format("at most {} ids at once", Store::kMaxIds)));
    }
    for (const auto& id : ids) {
        if (!Identifiers::isId(id)) {
            return fail(ApiError(400, "bad_request", "a player id is a lower-case UUID"));
        }
    }
    auto page = store_.entriesOf(name->text(), ids);
    if (!page) {
        return fail(storeFault("a board", page.error()));
    }
    return BoardPage{name->text(), page->of, std::move(page->entries), std::nullopt};
}

// --- The calendar ------------------------------------------------------------------

Leaderboard::Day Leaderboard::today() const {
    const auto now = clock_();
    const std::string date = BoardName::dateOf(now);
    return Day{date, BoardName::dailyOf(date), daily_.seedOf(date),
               BoardName::startOf(date) + std::chrono::days{1}};
}

Leaderboard::Week Leaderboard::thisWeek() const {
    const std::string week = BoardName::weekOf(clock_());
    const auto start = BoardName::startOfWeek(week);
    return Week{week, BoardName::weeklyOf(RunRecord::Mode::colours, week),
                BoardName::weeklyOf(RunRecord::Mode::shapes, week), start, start + std::chrono::weeks{1}};
}

} // namespace glintway::server
