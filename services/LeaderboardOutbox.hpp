#pragma once

#include "engine/HttpClient.hpp"
#include "services/LeaderboardAnswers.hpp"
#include "services/LeaderboardBackoff.hpp"
#include "services/LeaderboardFiles.hpp"
#include "services/LeaderboardNotice.hpp"
#include "services/LeaderboardPlayer.hpp"
#include "services/LeaderboardTickets.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The client's writes to one server, one at a time: the player's sign-up, a
// rename, the run tickets the game wants ahead (LeaderboardTickets), and the
// runs of the outbox, in that order of need.
//
// A run is written to the outbox file before it is sent, and leaves the
// outbox only when the server itself has answered for it: accepted, or
// refused for one of the reasons of its API (a record that does not replay,
// a board that does not take it, ...). Anything else — no answer, a
// timeout, the server busy, or an answer that is not the server's own words
// (a redirect, a proxy's or a portal's 401/403/404/5xx) — keeps it queued,
// tells its sender "not sent yet" with the reason, and pauses the writes
// (LeaderboardBackoff) before the next try. A run sent twice after a lost
// answer is one run to the server (it answers "repeated"). A run the server
// holds for review leaves the outbox as an accepted one does.
//
// A run played on a ticket of this session is not sent before its length
// has passed since the ticket came (by a monotonic clock, less an allowance
// well inside the server's): the server refuses as too fast a run sent
// sooner than it could have been played, and a tool that plays faster than
// real time (headless) would only be told to wait.
//
// A 401 never deletes the player: the outbox asks the server
// (GET /v1/players/me), and only the server's own "unknown_player" makes a
// new player; the old id and token are then kept in replaced-players.json
// for an operator to merge. A new player's token is on disk before any run
// goes with it.
class LeaderboardOutbox {
public:
    using Submission = LeaderboardAnswers::Submission;
    using SubmitDone = std::function<void(const Submission&)>;
    using Response = engine::HttpClient::Response;
    using Handler = std::function<void(const Response&)>;
    // Sends `method` `path` (under the server's address) with `body`, with
    // the bearer `token` unless it is empty; `handler` hears the answer.
    using Send = std::function<void(const std::string& method, const std::string& path, std::string body,
                                    const std::string& token, Handler handler)>;

    struct Hooks {
        Send send;
        // What became of a run whose sender was already told (or that
        // waited from an earlier session).
        std::function<void(const Submission&)> laterOutcome;
        std::function<void(const LeaderboardNotice&)> notice;
        // The tickets to fetch ahead; none: no tickets.
        LeaderboardTickets* tickets = nullptr;
        // A monotonic clock in seconds, for the runs' earliest sends; none:
        // every run may go at once.
        std::function<double()> steadySeconds;
    };

    // Seconds a run may go before its length has passed since its ticket:
    // the server allows 3 s and 2 % of the run.
    static constexpr double kRealTimeAllowanceSeconds = 2.0;

    // Daily boards remembered as sent, beyond which the oldest are forgotten.
    static constexpr std::size_t kSentDailyBoards = 8;
    // Refused records remembered a board.
    static constexpr std::size_t kRefusedKept = 16;

    // `server`: the normal address (empty: nothing is ever sent).
    LeaderboardOutbox(std::string server, LeaderboardFiles& files, LeaderboardBackoff::Options backoff,
                      Hooks hooks);
    LeaderboardOutbox(const LeaderboardOutbox&) = delete;
    LeaderboardOutbox& operator=(const LeaderboardOutbox&) = delete;

    // What the files held at the start (every server's, kept as they are).
    void restore(LeaderboardFiles::Contents contents);

    // Starts the next write when one is due at `now` (seconds, monotonic).
    void update(double now);

    void setName(const std::string& name);
    [[nodiscard]] const std::optional<LeaderboardPlayer>& player() const { return player_; }

    // Queues a checked record for `board` and tries it as soon as it is on
    // disk and, when `notBefore` (of the monotonic clock) is set, no sooner
    // than that; `done` hears the first outcome.
    void submit(const std::string& board, const std::string& record, SubmitDone done,
                std::optional<double> notBefore = std::nullopt);
    // The server answered a read in its own words: what waits may go now.
    void serverSeen();

    // Runs waiting for this server.
    [[nodiscard]] std::size_t queued() const;
    [[nodiscard]] bool wasSentDigest(const std::string& board, const std::string& digest) const;
    // Whether the record of this digest is the last one the server held for
    // review on `board`.
    [[nodiscard]] bool wasHeldDigest(const std::string& board, const std::string& digest) const;
    // The server's reason, when the record of this digest is one of the last
    // it refused on `board`.
    [[nodiscard]] std::optional<std::string> refusalOf(const std::string& board,
                                                       const std::string& digest) const;
    [[nodiscard]] static std::string digestOf(const std::string& record);
    // When the next write may start (seconds of update()'s clock).
    [[nodiscard]] double nextWriteAt() const { return nextWriteAt_; }

private:
    struct Queued {
        std::uint64_t id = 0;
        std::string server;
        std::string board;
        std::string record;
        // The outbox write that holds it; it is not sent before that ends.
        std::uint64_t savedBy = 0;
        // Not sent before this (monotonic seconds).
        std::optional<double> notBefore;
    };
    enum class Write { none, signUp, rename, ticket, run, checkPlayer };
    using Verdict = LeaderboardAnswers::Verdict;

    void startWrite();
    void signUp();
    void rename();
    void sendRun(const Queued& run);
    void fetchTicket(const std::string& board);
    void checkPlayer();
    void onSignUp(const Response& r);
    void onRename(const Response& r, const std::string& name);
    void onRun(const Response& r, std::uint64_t id);
    void onTicket(const Response& r, const std::string& board);
    void onPlayerChecked(const Response& r);
    // A write that did not go through this time: a pause, and the senders told.
    void notNow(const Verdict& v);
    // `judged`: the server refused the run itself (not the player it waited for).
    void refuse(std::uint64_t id, const std::string& reason, const std::string& message, bool judged);
    void tell(std::uint64_t id, const Submission& s);
    void saveOutbox();
    void savePlayers();
    [[nodiscard]] std::vector<Queued>::iterator find(std::uint64_t id);

    std::string server_;
    LeaderboardFiles& files_;
    Hooks hooks_;
    LeaderboardBackoff backoff_;
    double now_ = 0.0;

    // Every server's player, by address (a token is of one server only).
    std::map<std::string, LeaderboardPlayer> players_;
    std::optional<LeaderboardPlayer> player_;
    // The players file write that holds the current player.
    std::uint64_t playerSavedBy_ = 0;
    std::vector<LeaderboardFiles::Replaced> replaced_;
    std::string wantedName_ = "Player";
    std::string refusedName_;
    std::string refusedSignUpName_;

    // Every server's runs, in the order they were queued.
    std::vector<Queued> runs_;
    std::map<std::string, std::map<std::string, std::string>> sent_;
    std::map<std::string, std::map<std::string, std::string>> held_;
    std::map<std::string, std::map<std::string, std::vector<LeaderboardFiles::Refused>>> refused_;
    std::map<std::uint64_t, SubmitDone> waiting_;
    std::uint64_t nextId_ = 1;

    Write writing_ = Write::none;
    double nextWriteAt_ = 0.0;
};

} // namespace glintway
