#pragma once

#include "engine/HttpClient.hpp"
#include "services/LeaderboardAnswers.hpp"
#include "services/LeaderboardBackoff.hpp"
#include "services/LeaderboardFileWriter.hpp"
#include "services/LeaderboardFiles.hpp"
#include "services/LeaderboardNotice.hpp"
#include "services/LeaderboardOutbox.hpp"
#include "services/LeaderboardTicket.hpp"
#include "services/LeaderboardTickets.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The game's side of the leaderboard server (server/README.md): a player of
// its own (a random id and a token from the server, kept in the data folder
// and never logged), runs sent through an outbox, and the boards, the daily
// seed and single runs read back. Its parts:
//  - LeaderboardUrl: the address the game may talk to;
//  - LeaderboardFiles: player.json and outbox.json, read safely at the start
//    and written on a thread of their own (LeaderboardFileWriter);
//  - LeaderboardOutbox: the writes (sign-up, rename, run tickets, runs), one
//    at a time, with a growing pause after failures (LeaderboardBackoff); a
//    run leaves it only when the server itself has answered for it;
//  - LeaderboardTickets: a run ticket kept ahead for each board the game
//    says the player may play next, and in tickets.json across a restart;
//  - LeaderboardAnswers: the server's JSON read into values it can vouch for.
// This class adds the reads (retried a few times) and the clock.
//
// Time: the HTTP client's answers come at the world's HTTP stage of a step
// (World::addHttpClient), not here; update() starts what is due by the
// client's own clock, the `now` it is given (the game gives real time). So
// a test drives both: deliver() on the HTTP client, update() with a clock
// of its own. Nothing is sent but what the player asked for (a send, a
// rename, a board looked at) and, while the game wants them, the run
// tickets it plays on (with the player made for them); nothing here waits
// for the disk.
//
// Ranked runs: the game plays a run on a ticket it took (takeTicket), with
// the ticket in its record, and sends only such runs; a run played without
// one is unranked and stays on the device. This client sends what it is
// given.
class LeaderboardClient {
public:
    using Failure = LeaderboardAnswers::Failure;
    template <class T>
    using Answer = LeaderboardAnswers::Answer<T>;
    using Entry = LeaderboardAnswers::Entry;
    using Board = LeaderboardAnswers::Board;
    using Around = LeaderboardAnswers::Around;
    using Daily = LeaderboardAnswers::Daily;
    using Run = LeaderboardAnswers::Run;
    using Submission = LeaderboardAnswers::Submission;
    using Ticket = LeaderboardTicket;
    using SubmitDone = std::function<void(const Submission&)>;
    using Notice = LeaderboardNotice;

    struct Options {
        // Checked and normalised by LeaderboardUrl; empty: local only,
        // nothing ever sent.
        std::string url;
        // The data folder; the player and the outbox live in its
        // "leaderboard/". Empty: kept in memory only.
        std::string folder;
        double timeoutSeconds = 10.0;
        double connectTimeoutSeconds = 4.0;
        // The pause after a write fails, doubled each time up to the most,
        // spread by ±retrySpread; a seed makes the spread repeatable.
        double firstRetrySeconds = 2.0;
        double maxRetrySeconds = 300.0;
        double retrySpread = 0.2;
        std::optional<std::uint64_t> retrySeed;
        // Tries of a read before it is given up, and the pause before the
        // second (three times longer before each later one).
        int readAttempts = 3;
        double readRetrySeconds = 0.5;
        // How the files are written (a slow disk in tests); empty: SafeFile.
        LeaderboardFileWriter::Write write;
        // The device's clock in ms since 1970 (the tickets' life); empty:
        // the system's.
        std::function<std::int64_t()> wallMs;
        // The clock that says how long ago a ticket came, for the earliest
        // send of a run played on it (seconds); empty: update()'s clock,
        // which is real time in the game. A tool that plays faster than
        // real time gives the machine's monotonic clock here.
        std::function<double()> steadySeconds;
    };

    LeaderboardClient(std::shared_ptr<engine::HttpClient> http, Options options);
    // Writes what is queued for the disk (the end of a session), then ends.
    ~LeaderboardClient();
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    [[nodiscard]] bool enabled() const { return !options_.url.empty() && http_ != nullptr; }
    [[nodiscard]] const std::string& url() const { return options_.url; }

    // Starts what is due at `now` (real seconds, any monotonic clock): reads
    // to try again, the next write; tells what waits to be told.
    void update(double now);

    // The profile's name: used when the player is made, and a rename follows
    // it to the server once the player exists.
    void setName(const std::string& name) { outbox_.setName(name); }
    [[nodiscard]] bool hasPlayer() const { return outbox_.player().has_value(); }
    [[nodiscard]] std::string playerId() const { return hasPlayer() ? outbox_.player()->id : std::string(); }
    // The name the server has for the player.
    [[nodiscard]] std::string serverName() const {
        return hasPlayer() ? outbox_.player()->name : std::string();
    }

    // Queues `record` (text form) for `board` and tries it at once; `done`
    // hears the first outcome: accepted, held for review, refused, or queued
    // when it could not go yet (the run then goes out later by itself). A
    // run on a ticket that came in this session goes once its length has
    // passed since (LeaderboardOutbox), a moment for a run a player played.
    void submit(const std::string& board, const std::string& record, SubmitDone done);
    // Runs waiting in the outbox for this server.
    [[nodiscard]] std::size_t queued() const { return outbox_.queued(); }
    // Whether this record is the last one sent (or queued) for `board`.
    [[nodiscard]] bool wasSent(const std::string& board, const std::string& record) const;
    // The same by the record's digest (digestOf), for callers that ask often.
    [[nodiscard]] bool wasSentDigest(const std::string& board, const std::string& digest) const {
        return outbox_.wasSentDigest(board, digest);
    }
    [[nodiscard]] static std::string digestOf(const std::string& record) {
        return LeaderboardOutbox::digestOf(record);
    }
    // Whether the record of this digest is the last one held for review on
    // `board` (it shows once a moderator approves it).
    [[nodiscard]] bool wasHeldDigest(const std::string& board, const std::string& digest) const {
        return outbox_.wasHeldDigest(board, digest);
    }
    // The server's reason when it refused the record of this digest (the
    // last refused on `board`).
    [[nodiscard]] std::optional<std::string> refusalOf(const std::string& board,
                                                       const std::string& digest) const {
        return outbox_.refusalOf(board, digest);
    }

    // --- Run tickets ---------------------------------------------------------------
    // The boards to keep a ticket ahead for (the game's: in the menu and on
    // the game-over panel, the ones the player may play next); fetched as
    // soon as they are missing. An empty list fetches nothing more.
    void wantTickets(std::vector<std::string> boards);
    // A ticket a run may start on now is in hand for `board`.
    [[nodiscard]] bool hasTicket(const std::string& board) const;
    // Takes it for the run that starts now; nothing when none is in hand
    // (the run is then unranked). Never waits.
    [[nodiscard]] std::optional<Ticket> takeTicket(const std::string& board);
    // Why the last try brought no ticket for `board` ("offline",
    // "wrong_board", ...); empty when one came or none was tried.
    [[nodiscard]] std::string ticketFailure(const std::string& board) const {
        return tickets_.failure(board);
    }
    // Options::steadySeconds, for a tool that makes the client through the
    // game's own start (before the first update()).
    void setSendClock(std::function<double()> clock);
    // When the next write may start, by update()'s clock.
    [[nodiscard]] double nextWriteAt() const { return outbox_.nextWriteAt(); }

    // Hears what became of runs whose sender was told "queued" (or that
    // waited from an earlier session).
    std::function<void(const Submission&)> onLaterOutcome;
    // Hears what else the player is to be told (files set aside, runs of an
    // earlier session waiting, a new player). Notices of the start wait for
    // the first update(), so a listener set after construction hears them.
    std::function<void(const Notice&)> onNotice;

    void board(const std::string& board, std::int32_t limit, std::int32_t offset,
               std::function<void(const Answer<Board>&)> done);
    // The player's own entry with `n` above and below; notFound without a
    // run on the board (or without a player yet).
    void around(const std::string& board, std::int32_t n, std::function<void(const Answer<Around>&)> done);
    void daily(std::function<void(const Answer<Daily>&)> done);
    void run(const std::string& runId, std::function<void(const Answer<Run>&)> done);

    // Blocks until the files queued for the disk are written (tests; the
    // destructor does it too). Never from a frame.
    void waitForFiles() { files_.waitUntilWritten(); }

private:
    using Response = engine::HttpClient::Response;
    using Handler = std::function<void(const Response&)>;

    void request(const std::string& method, const std::string& path, std::string body,
                 const std::string& token, Handler handler);
    void get(const std::string& path, int attemptsLeft, Handler handler);
    void later(std::function<void()> call);
    [[nodiscard]] double sendClock() const;
    void notify(Notice notice);
    // A read answered at the next update with a failure of the client's own
    // (never during the call that asked).
    template <class T>
    void answerLater(std::function<void(const Answer<T>&)> done, Failure::Kind kind, const char* reason) {
        Answer<T> a;
        a.failure.kind = kind;
        a.failure.reason = reason;
        later([done = std::move(done), a] { done(a); });
    }
    // The read's answer to `done`; a good one shows the server is there.
    template <class T>
    void answer(const std::function<void(const Answer<T>&)>& done, const Answer<T>& a) {
        if (a.ok()) {
            outbox_.serverSeen();
        }
        done(a);
    }

    std::shared_ptr<engine::HttpClient> http_;
    Options options_;
    // Answers of the HTTP client check it before they touch this client.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    double now_ = 0.0;

    LeaderboardFiles files_;
    LeaderboardTickets tickets_;
    LeaderboardOutbox outbox_;
    std::vector<Notice> notices_;

    struct Retry {
        double due = 0.0;
        std::string path;
        int attemptsLeft = 0;
        Handler handler;
    };
    std::vector<Retry> retries_;
    std::vector<std::function<void()>> later_;
};

} // namespace glintway
