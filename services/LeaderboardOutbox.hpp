#pragma once

#include "engine/HttpClient.hpp"
#include "services/LeaderboardAnswers.hpp"
#include "services/LeaderboardBackoff.hpp"
#include "services/LeaderboardFiles.hpp"
#include "services/LeaderboardNotice.hpp"
#include "services/LeaderboardPlayer.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The client's writes to one server, one at a time: the player's sign-up, a
// rename, and the runs of the outbox, in that order of need.
//
// A run is written to the outbox file before it is sent, and leaves the
// outbox only when the server itself has answered for it: accepted, or
// refused for one of the reasons of its API (a record that does not replay,
// a board that does not take it, ...). Anything else — no answer, a
// timeout, the server busy, or an answer that is not the server's own words
// (a redirect, a proxy's or a portal's 401/403/404/5xx) — keeps it queued,
// tells its sender "not sent yet" with the reason, and pauses the writes
// (LeaderboardBackoff) before the next try. A run sent twice after a lost
// answer is one run to the server (it answers "repeated").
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
    };

    // Daily boards remembered as sent, beyond which the oldest are forgotten.
    static constexpr std::size_t kSentDailyBoards = 8;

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
    // disk; `done` hears the first outcome.
    void submit(const std::string& board, const std::string& record, SubmitDone done);
    // The server answered a read in its own words: what waits may go now.
    void serverSeen();

    // Runs waiting for this server.
    [[nodiscard]] std::size_t queued() const;
    [[nodiscard]] bool wasSentDigest(const std::string& board, const std::string& digest) const;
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
    };
    enum class Write { none, signUp, rename, run, checkPlayer };
    using Verdict = LeaderboardAnswers::Verdict;

    void startWrite();
    void signUp();
    void rename();
    void sendRun(const Queued& run);
    void checkPlayer();
    void onSignUp(const Response& r);
    void onRename(const Response& r, const std::string& name);
    void onRun(const Response& r, std::uint64_t id);
    void onPlayerChecked(const Response& r);
    // A write that did not go through this time: a pause, and the senders told.
    void notNow(const Verdict& v);
    void refuse(std::uint64_t id, const std::string& reason, const std::string& message);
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

    // Every server's runs, in the order they were queued.
    std::vector<Queued> runs_;
    std::map<std::string, std::map<std::string, std::string>> sent_;
    std::map<std::uint64_t, SubmitDone> waiting_;
    std::uint64_t nextId_ = 1;

    Write writing_ = Write::none;
    double nextWriteAt_ = 0.0;
};

} // namespace glintway
