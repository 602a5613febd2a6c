/*
 * Hands out tickets and decides what becomes of a run sent in. A submitted run passes the checks
 * that need no replay first: the ban, remembered refusals, version, plausibility, ticket, earlier
 * storage and real time. Only then does it reserve replay budget and wait for the verifier pool. A
 * failed replay is remembered and spends the ticket; a matching one goes through the review rules
 * and is stored as held or listed. Refusals leave as ApiError, while the replies for stored and
 * repeated runs are built in one place, answer.
 */
#include "server/RunTrust.hpp"

#include "contract/RunFingerprint.hpp"
#include "server/ApiError.hpp"
#include "server/Crypto.hpp"
#include "server/FingerprintUpgrade.hpp"
#include "server/PlayMeasures.hpp"
#include "server/RealTimeBound.hpp"
#include "server/RunPlausibility.hpp"
#include "server/RunReview.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace glintway::server {

namespace {

using nlohmann::json;

std::int64_t toMs(RunTrust::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Cuts the time down to whole seconds: 1999 ms is written as second 1.
std::string isoTime(std::int64_t ms) {
    const auto t = RunTrust::Clock::time_point(std::chrono::milliseconds(ms));
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(t));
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
    // Reached only by a value outside the enumerators; with no default in the switch, compilers
    // can warn when a new one is not handled.
    return "unknown";
}

// The status a remembered or fresh refusal of a replay is answered with.
int statusOf(const std::string& reason) {
    return reason == "too_large" ? 413 : 422;
}

std::size_t workersOf(const ServerOptions& o) {
    // hardware_concurrency may return 0 when the count is not known; the budget still gets one
    // worker then.
    return o.verifyWorkers > 0 ? o.verifyWorkers : std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

// The fingerprint upgrade is called here, before this object can look up or store a run by its
// fingerprint.
RunTrust::RunTrust(Store& store, VerifierPool& verifier, Metrics& metrics, const DailySeed& daily,
                   const ServerOptions& options)
    : store_(store), verifier_(verifier), metrics_(metrics), options_(options), tickets_(store, daily),
      versions_(options.replayVersions), ceilings_(options.scoreCeilings), refusals_(store),
      // Bursts of two replays at the limit: a long run and one more.
      budget_(options.replayShare, workersOf(options), 2.0 * options.verifyCpuSeconds,
              options.verifyCpuSeconds) {
    (void)FingerprintUpgrade::run(store_);
}

RunTrust::Answer RunTrust::issueTicket(const Store::Player& player, const std::string& body,
                                       Clock::time_point now) {
    // With exceptions turned off, broken JSON comes back as a discarded value, so it gets the same
    // 400 as JSON that is not an object.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        throw ApiError(400, "bad_request", "the body is not a JSON object");
    }
    const auto it = doc.find("board");
    if (it == doc.end() || !it->is_string()) {
        throw ApiError(400, "bad_request", "the body has no \"board\" text");
    }
    const auto board = BoardName::parse(it->get<std::string>());
    if (!board) {
        throw ApiError(422, "wrong_board", "boards are colours, shapes and daily-YYYY-MM-DD");
    }
    const auto trust = store_.trustOf(player.id);
    if (trust && trust->banned) {
        throw ApiError(403, "banned", "this player may not send runs");
    }
    const Store::Ticket t = tickets_.issue(player.id, *board, now);
    // The seed is a text, as in GET /v1/daily: 64 bits are more than a JSON number keeps.
    return {201, json{{"ticket", t.id},
                      {"board", t.board},
                      {"mode", RunRecord::modeName(board->mode())},
                      {"seed", std::to_string(t.seed)},
                      {"issued_at", isoTime(t.issuedMs)},
                      {"expires_at", isoTime(t.expiresMs)}}};
}

RunTrust::Answer RunTrust::answer(const Store::ReviewedResult& r, const BoardName& board,
                                  bool repeated) const {
    using Kind = Store::ReviewedResult::Kind;
    // The three conflicts throw, so the code below the switch sees only stored and repeated runs.
    switch (r.kind) {
    case Kind::taken:
        throw ApiError(409, "duplicate_run", "this run was sent by another player");
    case Kind::removed:
        throw ApiError(409, "duplicate_run", "this run was removed by a moderator");
    case Kind::ticketSpent:
        throw ApiError(409, "ticket_spent", "another run was sent on this ticket: each ticket takes one run");
    case Kind::stored:
    case Kind::repeated:
        break;
    }
    json body;
    int status = 200;
    // A held run is answered 202 without rank or best, as it has no place on the board yet.
    if (r.held) {
        status = 202;
        body =
            json{{"status", "held"},
                 {"run_id", r.submit.runId},
                 {"board", board.text()},
                 {"score", r.submit.score},
                 {"message", "Your run is being checked: it goes on the board once a moderator has seen it"}};
    } else {
        const auto& s = r.submit;
        body = json{{"status", "accepted"},    {"run_id", s.runId},       {"board", board.text()},
                    {"score", s.score},        {"rank", s.standing.rank}, {"of", s.standing.of},
                    {"best", s.standing.best}, {"new_best", s.newBest}};
    }
    // A repeat is known in two ways: submit found the run before its replay, or the store reports
    // it while storing, as when the same run is sent twice at once.
    if (repeated || r.kind == Kind::repeated) {
        // The same run sent again (a retry): its first answer, nothing stored twice.
        body["repeated"] = true;
    }
    return {status, body};
}

RunTrust::Answer RunTrust::submit(const Store::Player& player, const std::string& address,
                                  const BoardName& board, const RunRecord& record, Clock::time_point now) {
    const std::int64_t nowMs = toMs(now);
    const auto trust = store_.trustOf(player.id);
    if (!trust) {
        throw ApiError(401, "unauthorized", "this token belongs to no player");
    }
    if (trust->banned) {
        throw ApiError(403, "banned", "this player may not send runs");
    }
    // Refused after a replay before: the same answer, no second replay.
    const std::string digest = RefusalMemory::digestOf(record);
    if (const auto earlier = refusals_.recall(digest)) {
        throw ApiError(statusOf(earlier->reason), earlier->reason,
                       fmt::format("{} (this record was refused before)", earlier->message));
    }
    if (!versions_.knows(record.gameVersion)) {
        throw ApiError(422, "unknown_version", versions_.refusal(record.gameVersion));
    }
    // This throws before the ticket is looked up, so the refusal neither spends the ticket nor
    // goes into the refusal memory.
    if (const std::string why = RunPlausibility::check(record); !why.empty()) {
        throw ApiError(422, "replay_mismatch", fmt::format("{} (refused without a replay)", why));
    }

    std::optional<Store::Ticket> ticket;
    // A ticket the record names is checked even when runs without one are accepted. With none
    // named and none required, ticket stays empty and the steps below that depend on it are
    // skipped.
    if (!record.ticket.empty() || !options_.acceptUnticketed) {
        ticket = tickets_.check(player.id, board, record, nowMs);
    }
    const std::string fingerprint = RunFingerprint::of(record);
    // This must stay ahead of the test for a spent ticket: a client that missed the reply sends
    // the same run on a ticket already used, and should get its first answer, not ticket_spent.
    if (auto earlier = store_.findReviewedRun(board.text(), fingerprint, player.id)) {
        return answer(*earlier, board, true);
    }
    if (ticket && ticket->spentMs) {
        const std::string& how = ticket->outcome;
        // The "refused" prefix matches the outcome that a failed replay writes below, "refused:"
        // and its reason.
        throw ApiError(409, "ticket_spent",
                       how == "replaced" ? "newer tickets of the player replaced this one"
                       : how == "reset"  ? "the board was reset since this ticket was handed out"
                       : how.starts_with("refused")
                           ? "a run sent on this ticket was refused: each ticket takes one run"
                           : "another run was sent on this ticket: each ticket takes one run");
    }
    if (ticket) {
        // At 240 steps a second, 24000 steps are 100 s of game; less 2% and 3 s, 95 s must have
        // passed. After 90 s the run is 5 s early, and the seconds are rounded up so that a client
        // waiting that long is not early again. The ticket stays unspent. A step rate of 0 gives 0
        // from earlyBy, so the division in the message is not reached.
        if (const double early =
                RealTimeBound::earlyBy(record.steps, record.stepRate, ticket->issuedMs, nowMs);
            early > 0.0) {
            throw ApiError(
                422, "too_fast",
                fmt::format("the run's {:.1f} s of game time do not fit in the {:.1f} s since its ticket",
                            static_cast<double>(record.steps) / record.stepRate,
                            static_cast<double>(nowMs - ticket->issuedMs) / 1000.0),
                static_cast<int>(std::ceil(early)));
        }
    }

    double wait = 0.0;
    // What is reserved is an estimate from the step count. Each way out of the replay has to
    // settle it: with 0 when no worker takes the run or the replay throws, else with the CPU time
    // measured.
    const auto reservation = budget_.reserve(address, player.id, budget_.estimate(record.steps), nowMs, wait);
    if (!reservation) {
        throw ApiError(429, "rate_limited",
                       "this client has used its share of the replay workers; send again later",
                       std::max(1, static_cast<int>(std::ceil(wait))));
    }
    // Wall time for the metric, so a wait in the pool counts in it; the client's budget is settled
    // with CPU seconds instead.
    const auto started = std::chrono::steady_clock::now();
    auto pending = verifier_.submit(record);
    if (!pending) {
        budget_.settle(*reservation, 0.0, nowMs);
        throw ApiError(503, "busy", "every replay worker is busy; send again shortly", 1);
    }
    RunVerifier::Result result;
    try {
        // Holds the calling thread until the replay ends; a failure of the replay comes out here
        // as an exception.
        result = pending->get();
    } catch (...) {
        budget_.settle(*reservation, 0.0, nowMs); // what failed is not the client's to pay
        throw;
    }
    metrics_.countVerification(
        outcomeName(result.outcome),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    budget_.settle(*reservation, result.cpuSeconds, nowMs);
    budget_.observe(result.steps, result.cpuSeconds);

    if (!result.matches()) {
        Store::Refusal refusal;
        switch (result.outcome) {
        case RunVerifier::Result::Outcome::refused:
            refusal = {"unknown_version", result.reason};
            break;
        case RunVerifier::Result::Outcome::tooCostly:
            refusal = {"too_large", result.reason};
            break;
        // A mismatch lands here, as does an outcome without a case of its own.
        default:
            refusal = {"replay_mismatch", result.reason};
            break;
        }
        // Once remembered, the same record is answered from the memory before its ticket is looked
        // at; a different run on that ticket gets ticket_spent.
        refusals_.remember(digest, refusal, nowMs);
        if (ticket) {
            (void)store_.spendTicket(ticket->id, "refused:" + refusal.reason, nowMs);
        }
        throw ApiError(statusOf(refusal.reason), refusal.reason, refusal.message);
    }

    RunReview::Facts facts;
    facts.record = &record;
    // Runs taken without a ticket (--accept-unticketed) are old clients'
    // runs, as they were taken before: only the flags say anything of them.
    if (ticket) {
        facts.measures = PlayMeasures::of(record, result.scoreSteps);
    }
    facts.ceiling = ceilings_.of(board);
    facts.removedRuns = trust->removedRuns;
    const RunReview::Decision decision = RunReview::decide(facts);

    Store::ReviewedRun run;
    run.run.id = Crypto::randomId();
    run.run.board = board.text();
    run.run.playerId = player.id;
    // Score and steps are those the replay reached, not those the record claims.
    run.run.score = result.score;
    run.run.steps = result.steps;
    // The same value as in the lookup above, so that a later retry finds this run.
    run.run.fingerprint = fingerprint;
    run.run.record = record.toText().value();
    run.run.acceptedMs = nowMs;
    run.ticket = ticket ? ticket->id : std::string();
    run.held = decision.held;
    // For moderators: why, and what the inputs measured (as a line and in full).
    const PlayMeasures measured = PlayMeasures::of(record, result.scoreSteps);
    // Stored for listed runs too, with an empty why. The inputs are measured afresh because
    // facts.measures is not filled for a run without a ticket.
    run.review = json{{"why", decision.why}, {"line", measured.text()}, {"measures", measured.json()}}.dump();
    return answer(store_.submitReviewedRun(run), board, false);
}

} // namespace glintway::server
