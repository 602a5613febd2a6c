/*
 * Takes runs for the score boards and answers reads of players, boards and the calendar. A sent
 * run passes three stages joined by submitRun: checkBeforeReplay tests it and reserves replay CPU,
 * the verifier pool replays it, and decideAfterReplay, on a store worker, refuses it or stores it.
 * A Checked carries what the first stage learnt to the last, so the run isn't decoded or
 * fingerprinted twice. Store calls fail in two layers: a failed Result is a database fault,
 * answered through storeFault, while an empty or false value inside it is an ordinary "no such
 * thing".
 */
#include "server/Leaderboard.hpp"

#include "contract/Identifiers.hpp"
#include "contract/RunFingerprint.hpp"
#include "server/Crypto.hpp"
#include "server/FingerprintUpgrade.hpp"
#include "server/PlayMeasures.hpp"
#include "server/PlayerName.hpp"
#include "server/RealTimeBound.hpp"
#include "server/RunPlausibility.hpp"
#include "server/RunReview.hpp"
#include "server/ServerLog.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

namespace glintway::server {

namespace {

using std::chrono::system_clock;

// Unix time in whole milliseconds; the rest is cut off, not rounded, so 1.2349 s becomes 1234.
std::int64_t toMs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// One text for both uses of a bad board name: 422 when sending a run or asking for a ticket, 404
// when reading. It has to list the forms that BoardName::parse takes.
const char* kBoards =
    "boards are colours, shapes, daily-YYYY-MM-DD and colours-week-YYYY-Www / shapes-week-YYYY-Www";

// Two decoding failures get a status and code of their own, the same codes a refused replay can
// end in; the rest share 400 bad_record, with the decoder's own code put before the message so it
// isn't lost.
ApiError recordError(const glintway::Error& e) {
    if (e.code == RunRecord::reasonName(RunRecord::Reason::tooLarge)) {
        return ApiError(413, "too_large", e.message);
    }
    if (e.code == RunRecord::reasonName(RunRecord::Reason::unknownVersion)) {
        return ApiError(422, "unknown_version", e.message);
    }
    return ApiError(400, "bad_record", fmt::format("{}: {}", e.code, e.message));
}

// The outcome's label in the metrics. The switch has no default, so a compiler can warn when an
// outcome is added; the return after it serves a value outside the enumerators.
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

// The status a remembered or fresh refusal of a replay is answered with.
int statusOf(const std::string& reason) {
    // The other reasons that decideAfterReplay records, unknown_version and replay_mismatch, are
    // both 422.
    return reason == "too_large" ? 413 : 422;
}

// Zero configured workers means one for each hardware thread. hardware_concurrency() may return 0
// when it can't tell, so the count is kept at 1 or more before the CPU budget is built on it.
std::size_t workersOf(const ServerOptions& o) {
    return o.verifyWorkers > 0 ? o.verifyWorkers : std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// What is known of a run once checkBeforeReplay has passed it. submitRun moves it into a
// shared_ptr, which keeps it alive through the replay queue and the store queue.
struct Leaderboard::Checked {
    Store::Player player;
    BoardName board;
    RunRecord record;
    std::string fingerprint;
    // The SHA-256 of the record, for the refused-record memory.
    std::string digest;
    // The ticket it was played on (none: taken unticketed).
    std::optional<Store::Ticket> ticket;
    // The player's standing as read before the replay; decideAfterReplay uses this copy and
    // doesn't read it again.
    Store::Trust trust;
    // Empty when the run is already on the board, as that is answered before any CPU is reserved.
    std::optional<CpuBudget::Reservation> reservation;
    // The time of the checks, used for the ticket, the budget and the refusal memory. The time of
    // acceptance is read afresh after the replay.
    std::int64_t nowMs = 0;
    // Set when the run is already on the board: the answer, with no replay.
    std::optional<Accepted> earlier;
};

// An empty Clock means the system clock; a given one lets the caller set the time for daily
// boards, tickets and budgets alike. The fingerprint upgrade runs here so that it comes before
// this object's first lookup of a run by fingerprint.
Leaderboard::Leaderboard(Store& store, const DailySeed& daily, VerifierPool& verifier, WorkQueue& storeWork,
                         Metrics& metrics, Clock clock, SharedBuckets& buckets, const ServerOptions& options)
    : store_(store), daily_(daily), verifier_(verifier), storeWork_(storeWork), metrics_(metrics),
      clock_(clock ? std::move(clock) : Clock([] { return system_clock::now(); })),
      acceptUnticketed_(options.acceptUnticketed), tickets_(store, daily), versions_(options.replayVersions),
      ceilings_(options.scoreCeilings), refusals_(store),
      // Bursts of two replays at the limit: a long run and one more.
      budget_(options.replayShare, workersOf(options), 2.0 * options.verifyCpuSeconds,
              options.verifyCpuSeconds, buckets) {
    (void)FingerprintUpgrade::run(store_);
}

// The store's own message and code go to the log only; the client gets one fixed text. `what`
// names the thing being handled, for the log line.
ApiError Leaderboard::storeFault(const char* what, const glintway::Error& e) const {
    ServerLog::error(fmt::format("{}: {} ({})", what, e.message, e.code));
    return ApiError::unavailable("the database did not answer; nothing was stored, try again");
}

// --- Players -----------------------------------------------------------------------

Result<Leaderboard::NewPlayer, ApiError> Leaderboard::createPlayer(std::string_view rawName) {
    // The name stored is the one PlayerName::check returns, not rawName; `why` is its explanation
    // when it refuses.
    std::string why;
    auto name = PlayerName::check(rawName, &why);
    if (!name) {
        return fail(ApiError(400, "bad_name", why));
    }
    // A false inside a good Result means the id was taken, and only that is tried again, with a
    // new id and token. A database fault ends the loop at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        NewPlayer p{Crypto::randomId(), Crypto::randomToken(), *name};
        // The store gets only the token's SHA-256. The plain token leaves in the returned
        // NewPlayer and can't be had from the store later.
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

// Finds the player by hashing the token the way createPlayer did. The caller gets 503-style
// unavailability for a database fault, but 401 for a token that matches nobody.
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
    // Built from the id and the checked name, without reading the player back.
    return Store::Player{player.id, *name};
}

// The same lookup as playerOfToken, but a token without a player gets the code unknown_player
// instead of unauthorized, so a client can tell the two answers apart.
Result<Store::Player, ApiError> Leaderboard::me(const std::string& token) {
    auto player = store_.playerByTokenHash(Crypto::sha256Hex(token));
    if (!player) {
        return fail(storeFault("a token", player.error()));
    }
    if (!*player) {
        return fail(ApiError(401, "unknown_player", "this token belongs to no player of this server"));
    }
    return **player;
}

// --- Run tickets -------------------------------------------------------------------

Result<Leaderboard::Ticket, ApiError> Leaderboard::issueTicket(const Store::Player& player,
                                                               std::string_view board) {
    const auto name = BoardName::parse(board);
    if (!name) {
        return fail(ApiError(422, "wrong_board", kBoards));
    }
    // A ban is looked up here and again when the run arrives, so one made while the ticket is out
    // still stops the run.
    const auto trust = store_.trustOf(player.id);
    if (!trust) {
        return fail(storeFault("a player's standing", trust.error()));
    }
    if (*trust && (*trust)->banned) {
        return fail(ApiError(403, "banned", "this player may not send runs"));
    }
    return tickets_.issue(player.id, *name, clock_());
}

// --- Runs --------------------------------------------------------------------------

Result<Leaderboard::Checked, ApiError>
Leaderboard::checkBeforeReplay(const Store::Player& player, const std::string& address,
                               const ApiRequest::Submission& submission) {
    // The tests go from those that need only the record, to those that ask the store, to the one
    // that spends budget. Moving a store lookup up would put database work on records that can be
    // refused without it.
    const auto board = BoardName::parse(submission.board);
    if (!board) {
        return fail(ApiError(422, "wrong_board", kBoards));
    }
    // A weekly board is filled from runs on the all-time board of its mode: decideAfterReplay adds
    // the week through alsoOn.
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
    Checked c;
    c.player = player;
    c.board = *board;
    c.record = std::move(decoded).value();
    if (c.record.mode != board->mode()) {
        return fail(ApiError(422, "wrong_board",
                             fmt::format("a {} run cannot go on the board {}",
                                         RunRecord::modeName(c.record.mode), board->text())));
    }
    // Read once, so that the daily board's window, the ticket's age and the budget are all judged
    // at the same instant.
    const auto now = clock_();
    c.nowMs = toMs(now);
    if (board->kind() == BoardName::Kind::daily) {
        if (!board->takesRunsAt(now)) {
            return fail(ApiError(
                422, "wrong_board",
                fmt::format("{} takes no runs now (today is {})", board->text(), BoardName::dateOf(now))));
        }
        // Being sent on the right day isn't enough: without this, a run played on a seed of the
        // player's choosing could go on the daily board.
        if (c.record.seed != daily_.seedOf(board->date())) {
            return fail(ApiError(422, "wrong_board",
                                 fmt::format("the run was not played on the seed of {}", board->date())));
        }
    }
    if (c.record.score > Store::kMaxScore) {
        return fail(ApiError(413, "too_large", "the score is beyond any run"));
    }
    // What the record says of itself, before the database is asked.
    if (!versions_.knows(c.record.gameVersion)) {
        return fail(ApiError(422, "unknown_version", versions_.refusal(c.record.gameVersion)));
    }
    // An empty string means nothing speaks against the record. A refusal here has the code of a
    // failed replay but isn't put in the refusal memory, as finding it again costs no replay.
    if (const std::string why = RunPlausibility::check(c.record); !why.empty()) {
        return fail(ApiError(422, "replay_mismatch", fmt::format("{} (refused without a replay)", why)));
    }
    const auto trust = store_.trustOf(player.id);
    if (!trust) {
        return fail(storeFault("a player's standing", trust.error()));
    }
    if (!*trust) {
        return fail(ApiError(401, "unauthorized", "this token belongs to no player"));
    }
    c.trust = **trust;
    if (c.trust.banned) {
        return fail(ApiError(403, "banned", "this player may not send runs"));
    }
    // Refused after a replay before: the same answer, no second replay.
    c.digest = RefusalMemory::digestOf(c.record);
    // Asked before the spent-ticket test below. decideAfterReplay spends the ticket of a refused
    // run, so in the other order a resend would hear ticket_spent instead of why its run was
    // refused.
    const auto earlierRefusal = refusals_.recall(c.digest);
    if (!earlierRefusal) {
        return fail(storeFault("a refused record", earlierRefusal.error()));
    }
    if (*earlierRefusal) {
        const auto& r = **earlierRefusal;
        return fail(ApiError(statusOf(r.reason), r.reason,
                             fmt::format("{} (this record was refused before)", r.message)));
    }
    // A record without a ticket skips this only when unticketed runs are accepted; otherwise it
    // goes to the check like the rest.
    if (!c.record.ticket.empty() || !acceptUnticketed_) {
        auto ticket = tickets_.check(player.id, *board, c.record, c.nowMs);
        if (!ticket) {
            return fail(std::move(ticket).error());
        }
        c.ticket = std::move(ticket).value();
    }

    // Looked up before the spent-ticket test, so that a client resending a stored run, perhaps
    // because the first reply was lost, is answered with that run as a repeat rather than with
    // ticket_spent.
    c.fingerprint = RunFingerprint::of(c.record);
    auto earlier = store_.findReviewedRun(board->text(), c.fingerprint, player.id);
    if (!earlier) {
        return fail(storeFault("a run's copies", earlier.error()));
    }
    if (*earlier) {
        // This can also be an error: the same run sent by another player, or removed by a
        // moderator, ends here as duplicate_run.
        auto a = answer(c, **earlier, true);
        if (!a) {
            return fail(std::move(a).error());
        }
        c.earlier = std::move(a).value();
        return c;
    }
    // The outcome says how the ticket was spent. decideAfterReplay writes "refused:" and the
    // reason, for example "refused:replay_mismatch", hence the test by prefix; an outcome that
    // fits no case is taken as another run.
    if (c.ticket && c.ticket->spentMs) {
        const std::string& how = c.ticket->outcome;
        return fail(ApiError(409, "ticket_spent",
                             how == "replaced" ? "newer tickets of the player replaced this one"
                             : how == "reset"  ? "the board was reset since this ticket was handed out"
                             : how.starts_with("refused")
                                 ? "a run sent on this ticket was refused: each ticket takes one run"
                                 : "another run was sent on this ticket: each ticket takes one run"));
    }
    // Game time has to fit in the real time since the ticket was issued. For the message, 3600
    // steps at 60 a second are 60.0 s, and a ticket issued 45000 ms ago gives 45.0 s. The wait is
    // rounded up, 12.3 to 13, so that a client obeying it isn't early again.
    if (c.ticket) {
        if (const double early =
                RealTimeBound::earlyBy(c.record.steps, c.record.stepRate, c.ticket->issuedMs, c.nowMs);
            early > 0.0) {
            return fail(ApiError(
                422, "too_fast",
                fmt::format("the run's {:.1f} s of game time do not fit in the {:.1f} s since its ticket",
                            static_cast<double>(c.record.steps) / c.record.stepRate,
                            static_cast<double>(c.nowMs - c.ticket->issuedMs) / 1000.0),
                static_cast<int>(std::ceil(early))));
        }
    }
    // Last, as it spends: the replay's CPU from the player's and the address's budgets.
    double wait = 0.0;
    // The price is estimated from the record's step count, as the real cost is known only after
    // the replay. On refusal `wait` holds the time to tell the client.
    c.reservation = budget_.reserve(address, player.id, budget_.estimate(c.record.steps), c.nowMs, wait);
    if (!c.reservation) {
        return fail(ApiError::rateLimited(
            wait, "this client has used its share of the replay workers; send again later"));
    }
    return c;
}

// Turns the store's verdict into the reply, both for a run found before the replay and for one
// just submitted. `repeated` is the caller's word that the run was found already there.
Result<Leaderboard::Accepted, ApiError> Leaderboard::answer(const Checked& c, const Store::ReviewedResult& r,
                                                            bool repeated) const {
    using Kind = Store::ReviewedResult::Kind;
    switch (r.kind) {
    case Kind::taken:
        return fail(ApiError(409, "duplicate_run", "this run was sent by another player"));
    case Kind::removed:
        return fail(ApiError(409, "duplicate_run", "this run was removed by a moderator"));
    case Kind::ticketSpent:
        return fail(
            ApiError(409, "ticket_spent", "another run was sent on this ticket: each ticket takes one run"));
    case Kind::stored:
    case Kind::repeated:
        break;
    }
    const auto& s = r.submit;
    // The store's own `repeated` matters too: the same run can be stored by another request while
    // this one is being replayed.
    Accepted a{s.runId, c.board.text(), s.score, s.standing, s.newBest, repeated || r.kind == Kind::repeated,
               r.held,  std::nullopt};
    // A held run isn't on its week yet, so no week is reported. decideAfterReplay adds at most one
    // extra board, so the first is the whole list.
    if (!r.held && !s.alsoOn.empty()) {
        a.week = s.alsoOn.front();
    }
    return a;
}

// Settles the CPU reservation, then either records a refusal or reviews and stores the run.
// submitRun posts it to a store worker because it writes to the database.
Result<Leaderboard::Accepted, ApiError> Leaderboard::decideAfterReplay(const Checked& c,
                                                                       const VerifierPool::Replayed& replay) {
    const RunVerifier::Result& result = replay.result;
    // The verifier's own measure of its CPU when it gives one, else the pool's of its thread.
    const double cpu = result.cpuSeconds > 0.0 ? result.cpuSeconds : replay.cpuSeconds;
    // The metrics get the pool's measure of the thread, even when the budget is charged by the
    // verifier's own.
    metrics_.countVerification(outcomeName(result.outcome), replay.cpuSeconds);
    if (replay.failure) {
        if (c.reservation) {
            budget_.settle(*c.reservation, 0.0, c.nowMs); // what failed is not the client's to pay
        }
        // Rethrowing is how the text is got out of an exception_ptr; the second catch takes what
        // doesn't derive from std::exception.
        try {
            std::rethrow_exception(replay.failure);
        } catch (const std::exception& e) {
            ServerLog::error(fmt::format("a replay failed: {}", e.what()));
        } catch (...) {
            ServerLog::error("a replay failed");
        }
        // A replay that threw says nothing about the run: no refusal is remembered and the ticket
        // isn't spent, so the same record can be sent again.
        return fail(ApiError(500, "internal", "the run could not be checked"));
    }
    if (c.reservation) {
        budget_.settle(*c.reservation, cpu, c.nowMs);
    }
    // Matching and refused replays both count here; those that threw have returned already and
    // would only distort the cost per step.
    budget_.observe(result.steps, cpu);
    if (!result.matches()) {
        Store::Refusal refusal;
        switch (result.outcome) {
        case RunVerifier::Result::Outcome::refused:
            refusal = {"unknown_version", result.reason};
            break;
        case RunVerifier::Result::Outcome::tooCostly:
            refusal = {"too_large", result.reason};
            break;
        default:
            refusal = {"replay_mismatch", result.reason};
            break;
        }
        // Remembered, and the ticket spent: the same record or ticket again costs no replay.
        if (auto kept = refusals_.remember(c.digest, refusal, c.nowMs); !kept) {
            // Only logged, as the verdict stands without it; the price is that a resend may be
            // replayed again.
            ServerLog::error(
                fmt::format("a refused record: {} ({})", kept.error().message, kept.error().code));
        }
        // The "refused:" prefix is what checkBeforeReplay looks for when the ticket comes back, so
        // the two have to change together.
        if (c.ticket) {
            if (auto spent = store_.spendTicket(c.ticket->id, "refused:" + refusal.reason, c.nowMs); !spent) {
                ServerLog::error(fmt::format("a ticket: {} ({})", spent.error().message, spent.error().code));
            }
        }
        return fail(ApiError(statusOf(refusal.reason), refusal.reason, refusal.message));
    }

    RunReview::Facts facts;
    facts.record = &c.record;
    const PlayMeasures measured = PlayMeasures::of(c.record, result.scoreSteps);
    // Runs taken without a ticket (--accept-unticketed) are old clients'
    // runs, as they were taken before: only the flags say anything of them.
    if (c.ticket) {
        // Left unset for an unticketed run, so that RunReview doesn't weigh them; they are still
        // written into the review text for moderators.
        facts.measures = measured;
    }
    facts.ceiling = ceilings_.of(c.board);
    facts.removedRuns = c.trust.removedRuns;
    const RunReview::Decision decision = RunReview::decide(facts);

    // Read again because the replay may have waited in a queue. A run checked in the last seconds
    // of one week and decided in the next counts on the next, in line with its acceptedMs.
    const auto now = clock_();
    Store::ReviewedRun reviewed;
    // A reference into `reviewed`: filling `run` fills what is submitted below.
    Store::NewRun& run = reviewed.run;
    run.id = Crypto::randomId();
    run.board = c.board.text();
    run.playerId = c.player.id;
    // Score and steps are the replay's results, not the record's claims.
    run.score = result.score;
    run.steps = result.steps;
    run.fingerprint = c.fingerprint;
    // The stored text is written from the decoded record rather than copied from what the client
    // sent.
    auto text = c.record.toText();
    if (!text) {
        return fail(ApiError(500, "internal", "the run could not be written back"));
    }
    run.record = std::move(text).value();
    run.acceptedMs = toMs(now);
    // A run on an all-time board counts on the week it is accepted in (a
    // held one once a moderator approves it).
    if (const auto week = c.board.weekBoardAt(now)) {
        run.alsoOn.push_back(week->text());
    }
    reviewed.ticket = c.ticket ? c.ticket->id : std::string();
    reviewed.held = decision.held;
    // For moderators: why, and what the inputs measured (as a line and in full).
    reviewed.review =
        nlohmann::json{{"why", decision.why}, {"line", measured.text()}, {"measures", measured.json()}}
            .dump();
    // The checks before the replay may be out of date by now: the run may have been stored or its
    // ticket spent meanwhile. The store then returns another kind, which answer() turns into the
    // reply.
    auto stored = store_.submitReviewedRun(reviewed);
    if (!stored) {
        return fail(storeFault("a run", stored.error()));
    }
    return answer(c, *stored, false);
}

// Calls `done` once on each path, but not on a fixed thread: on the caller's before returning when
// the run is refused early, already known or not queued, on a store worker after a decision, or on
// the replay worker when the store queue is full.
void Leaderboard::submitRun(const Store::Player& player, const std::string& address,
                            const ApiRequest::Submission& submission, Done done) {
    auto checked = checkBeforeReplay(player, address, submission);
    if (!checked) {
        return done(fail(std::move(checked).error()));
    }
    if (checked->earlier) {
        if (checked->reservation) {
            budget_.settle(*checked->reservation, 0.0, checked->nowMs);
        }
        return done(*checked->earlier);
    }
    auto run = std::make_shared<Checked>(std::move(checked).value());
    // Shared because the callback and the not-queued branch below both need it; moved into the
    // callback, it would be gone when the pool refuses the job.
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
    // The pool didn't take the job, so `done` is called here. The wait is rounded up to whole
    // seconds, 2.1 to 3, and is 1 when the pool gives none.
    if (!queued) {
        if (run->reservation) {
            budget_.settle(*run->reservation, 0.0, run->nowMs); // no replay ran
        }
        const auto wait = verifier_.shedFor(run->record.steps).value_or(1.0);
        (*shared)(fail(ApiError::busy("every replay worker is busy; send again shortly",
                                      static_cast<int>(std::ceil(wait)))));
    }
}

Result<Leaderboard::Accepted, ApiError>
Leaderboard::submitRunAndWait(const Store::Player& player, const ApiRequest::Submission& submission,
                              const std::string& address) {
    // Blocks until the run is decided, so it must not be called on a store or replay worker: that
    // thread could be the one its own run is waiting for.
    std::promise<Result<Accepted, ApiError>> answer;
    auto future = answer.get_future();
    submitRun(player, address, submission,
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
    // A run waiting for review, or removed, is nobody's to watch.
    if (!*r || (*r)->status != "listed") {
        // Absent, held and removed runs get the same reply, so it doesn't reveal which of them an
        // id stands for.
        return fail(ApiError(404, "not_found", "no such run"));
    }
    return **r;
}

// --- Boards ------------------------------------------------------------------------

Result<BoardName, ApiError> Leaderboard::readableBoard(std::string_view board) const {
    // For reading, a weekly board is as good as the others, and an unknown name is 404 rather than
    // the 422 of a sent run.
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
    // `next` is the key of the last entry, to be passed to after() as its cursor. With 25 on the
    // board, a page ending at rank 10 has one; a page ending at rank 25, or an empty one, has
    // none.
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
    // Unlike top(), this also asks for a full page. With a limit of 10 and 25 on the board, ten
    // entries ending at rank 20 give a `next`, and the five after them don't.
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
    // The rank starts at 0 and is taken from the player's own entry among the neighbours in the
    // loop below.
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
    // The count is tested before the ids are, and one malformed id refuses the whole request, so
    // the store sees only a bounded list of well-formed ids.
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
    // No `next`: these are the entries of chosen players, not a stretch of the board to read on
    // from.
    return BoardPage{name->text(), page->of, std::move(page->entries), std::nullopt};
}

// --- The calendar ------------------------------------------------------------------

Leaderboard::Day Leaderboard::today() const {
    // One reading of the clock gives the date, and board, seed and end all follow from it, so they
    // agree even if midnight passes during the call. The end is the start of the next day: for
    // 2024-05-31, that of 2024-06-01.
    const auto now = clock_();
    const std::string date = BoardName::dateOf(now);
    return Day{date, BoardName::dailyOf(date), daily_.seedOf(date),
               BoardName::startOf(date) + std::chrono::days{1}};
}

Leaderboard::Week Leaderboard::thisWeek() const {
    // Both boards and both ends of the week come from this one name, so a week's turn during the
    // call can't mix two weeks. The end is seven days after the start, which is when the next week
    // begins.
    const std::string week = BoardName::weekOf(clock_());
    const auto start = BoardName::startOfWeek(week);
    return Week{week, BoardName::weeklyOf(RunRecord::Mode::colours, week),
                BoardName::weeklyOf(RunRecord::Mode::shapes, week), start, start + std::chrono::weeks{1}};
}

} // namespace glintway::server
