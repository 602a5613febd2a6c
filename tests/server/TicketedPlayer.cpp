/*
 * Plays ticketed runs against a server under test. A ticket's seed and board go to the autoplayer,
 * a replay of its run yields the score steps, and a generated hand plays those again; send() posts
 * the result with the player's token. The ticket id set in botRun() has to be in the record before
 * it is sent. Failures on the way throw std::runtime_error, so a broken setup ends a test early.
 */
#include "TicketedPlayer.hpp"

#include "Records.hpp"
#include "RunningServer.hpp"
#include "verify/RunVerifier.hpp"

#include <algorithm>
#include <future>
#include <stdexcept>

namespace glintway::server::test {

namespace {

// Daily and weekly boards count as colours too; "shapes" alone does not.
bool colours(const std::string& board) {
    return board != "shapes";
}

} // namespace

TicketedPlayer::TicketedPlayer(httplib::Client& client, const std::string& name) : client_(client) {
    const auto p = makePlayer(client, name);
    id_ = p["player_id"];
    token_ = p["token"];
}

TicketedPlayer::Ticket TicketedPlayer::ticket(const std::string& board) {
    const auto res = client_.Post("/v1/tickets", bearer(token_), nlohmann::json{{"board", board}}.dump(),
                                  "application/json");
    if (!res || res->status != 201) {
        throw std::runtime_error("no ticket: " + (res ? res->body : std::string("no answer")));
    }
    Ticket t;
    t.reply = nlohmann::json::parse(res->body);
    t.id = t.reply["ticket"];
    t.board = board;
    // The seed travels as a JSON string, so all 64 bits arrive whatever a JSON reader does with
    // large numbers.
    t.seed = std::stoull(t.reply["seed"].get<std::string>());
    return t;
}

RunRecord TicketedPlayer::botRun(const Ticket& ticket, int maxScore, int minScore) {
    // One seed in, so the one run is at index 0.
    RunRecord r = Records::autoplayOn({ticket.seed}, colours(ticket.board), maxScore, minScore).at(0);
    r.ticket = ticket.id;
    return r;
}

RunRecord TicketedPlayer::fairRun(const Ticket& ticket, int maxScore, int minScore, std::uint64_t handSeed) {
    const RunRecord bot = botRun(ticket, maxScore, minScore);
    // The hand needs the steps at which the bot scored, and a replay is what supplies them.
    const auto played = RunVerifier::replay(bot);
    RunRecord hand = Records::byHand(bot, played.scoreSteps, handSeed);
    if (!RunVerifier::replay(hand).matches()) {
        throw std::runtime_error("a run played by hand does not replay");
    }
    return hand;
}

std::vector<RunRecord> TicketedPlayer::byHand(const std::vector<RunRecord>& played, std::uint64_t seed) {
    std::vector<RunRecord> out(played.size());
    // One thread for each 50 runs, between 1 and 8: 120 runs give 2 threads, taking 0..59 and
    // 60..119.
    const std::size_t threads = std::clamp<std::size_t>(played.size() / 50, 1, 8);
    std::vector<std::future<void>> parts;
    for (std::size_t t = 0; t < threads; ++t) {
        parts.push_back(std::async(std::launch::async, [&, t] {
            for (std::size_t i = played.size() * t / threads; i < played.size() * (t + 1) / threads; ++i) {
                const auto replay = RunVerifier::replay(played[i]);
                if (!replay.matches()) {
                    throw std::runtime_error("an autoplay run does not replay: " + replay.reason);
                }
                // Each thread writes its own slots, and seed + i depends on the run's index alone,
                // so the thread count does not change the result.
                out[i] = Records::byHand(played[i], replay.scoreSteps, seed + i);
            }
        }));
    }
    for (auto& p : parts) {
        // get() rethrows what a thread threw; the other futures then wait for their threads before
        // `out` goes.
        p.get();
    }
    return out;
}

httplib::Result TicketedPlayer::send(const std::string& board, const RunRecord& record) {
    return client_.Post("/v1/runs", bearer(token_),
                        nlohmann::json{{"board", board}, {"record", record.toText().value()}}.dump(),
                        "application/json");
}

std::chrono::milliseconds TicketedPlayer::gameTime(const RunRecord& record) {
    // Widened before multiplying so the product cannot overflow 32 bits. The division rounds down,
    // and the extra millisecond takes the clock past the end: 100 steps at 120 a second give 833 +
    // 1 = 834 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(record.steps) * 1000 / record.stepRate + 1);
}

} // namespace glintway::server::test
