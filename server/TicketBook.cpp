/*
 * Hands out run tickets and later checks a submitted run against the ticket it names. issue picks
 * a seed, stamps the issue and expiry times and stores the ticket under a random id; check loads
 * it back by the id in the record and compares player, board, seed and time in turn. The tickets
 * live in the store, and a store failure is logged and turned into an unavailable answer. check
 * only reads: it does not mark a ticket as spent.
 */
#include "server/TicketBook.hpp"

#include "contract/Identifiers.hpp"
#include "server/ApiError.hpp"
#include "server/Crypto.hpp"
#include "server/ServerLog.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace glintway::server {

namespace {

std::int64_t toMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

template <class D>
std::int64_t msOf(D d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Folds eight random bytes into one number, the first byte ending up highest: after 0x01 and 0x02
// the seed is 0x0102.
std::uint64_t randomSeed() {
    const auto bytes = Crypto::randomBytes(8);
    std::uint64_t seed = 0;
    for (const auto b : bytes) {
        seed = (seed << 8) | b;
    }
    return seed;
}

// The store's own message and code go to the log only; the client gets a general text.
ApiError storeFault(const char* what, const glintway::Error& e) {
    ServerLog::error(fmt::format("{}: {} ({})", what, e.message, e.code));
    return ApiError::unavailable("the database did not answer; nothing was stored, try again");
}

} // namespace

Result<Store::Ticket, ApiError> TicketBook::issue(const std::string& playerId, const BoardName& board,
                                                  std::chrono::system_clock::time_point now) {
    if (board.kind() == BoardName::Kind::weekly) {
        return fail(ApiError(
            422, "wrong_board",
            fmt::format("{} takes no runs of its own: play on a {} ticket, the run counts on its week too",
                        board.text(), RunRecord::modeName(board.mode()))));
    }
    if (board.kind() == BoardName::Kind::daily && !board.takesRunsAt(now)) {
        return fail(ApiError(
            422, "wrong_board",
            fmt::format("{} takes no runs now (today is {})", board.text(), BoardName::dateOf(now))));
    }
    Store::Ticket t;
    t.playerId = playerId;
    t.board = board.text();
    // Everyone on a daily board gets that day's seed, while any other board that reaches this line
    // draws a new one per ticket.
    t.seed = board.kind() == BoardName::Kind::daily ? daily_.seedOf(board.date()) : randomSeed();
    t.issuedMs = toMs(now);
    t.expiresMs = t.issuedMs + msOf(kLifetime);
    // Only the id is drawn again on a retry; the seed and both times stay as set above.
    for (int attempt = 0; attempt < 3; ++attempt) {
        t.id = Crypto::randomToken();
        // The last argument lies eight days (24 hours and 7 days) before now: a ticket issued then
        // has been expired for exactly kKeepExpired.
        auto made = store_.issueTicket(t, kOpenPerBoard, t.issuedMs - msOf(kLifetime) - msOf(kKeepExpired));
        if (!made) {
            return fail(storeFault("a ticket", made.error()));
        }
        if (*made) {
            return t;
        }
        // 256 random bits collided: draw again.
    }
    return fail(ApiError(500, "internal", "could not make a ticket; try again"));
}

Result<Store::Ticket, ApiError> TicketBook::check(const std::string& playerId, const BoardName& board,
                                                  const RunRecord& record, std::int64_t nowMs) {
    if (record.ticket.empty()) {
        return fail(ApiError(
            422, "no_ticket",
            "this run was played without a run ticket (POST /v1/tickets): it stays on the device, unranked"));
    }
    auto refuse = [](std::string why) {
        return fail(ApiError(422, "bad_ticket", std::move(why)));
    };
    // The form is tested before the lookup, so a malformed ticket costs no database call.
    if (!Identifiers::isTicket(record.ticket)) {
        return refuse("the run's ticket is none this server hands out");
    }
    // Two layers: the outer result fails when the store does, the inner value is empty when there
    // is no such ticket.
    auto found = store_.ticket(record.ticket);
    if (!found) {
        return fail(storeFault("a ticket", found.error()));
    }
    const auto& ticket = *found;
    if (!ticket) {
        return refuse("this server knows no such ticket (a long expired one is forgotten)");
    }
    // The owner is compared before the board, because the board refusal below names the ticket's
    // board.
    if (ticket->playerId != playerId) {
        return refuse("this ticket was handed to another player");
    }
    if (ticket->board != board.text()) {
        return refuse(fmt::format("this ticket is for the board {}, not {}", ticket->board, board.text()));
    }
    if (ticket->seed != record.seed) {
        return refuse("the run was not played on its ticket's seed");
    }
    // A spent ticket skips the expiry test, so a run sent again late still gets past here. An
    // unspent one is good up to and including expiresMs.
    if (!ticket->spentMs && nowMs > ticket->expiresMs) {
        const auto expired =
            std::chrono::system_clock::time_point(std::chrono::milliseconds(ticket->expiresMs));
        return refuse(fmt::format("the ticket expired at {:%Y-%m-%dT%H:%M:%S}Z",
                                  std::chrono::floor<std::chrono::seconds>(expired)));
    }
    return *ticket;
}

} // namespace glintway::server
