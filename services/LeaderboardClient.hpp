#pragma once

#include "engine/HttpClient.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// The game's side of the leaderboard server (server/README.md): a player of
// its own (a random id and a token from the server, kept in the data folder
// and never logged), runs sent through an outbox, and the boards, the daily
// seed and single runs read back.
//
// A run to send is written to the outbox first and leaves it only when the
// server has answered for it (accepted, or refused for good), so a run sent
// while offline goes out once the server answers, and a retry after a lost
// answer is one run to the server (it answers "repeated"). Writes go one at a
// time with a growing pause after each failure; reads are retried a few times.
//
// Everything runs on the caller's thread: update() delivers the answers the
// HTTP client holds and starts what is due. Nothing is sent but what the
// player asked for (a send, a rename, a board looked at).
class LeaderboardClient {
public:
    struct Options {
        // Normalised by checkUrl; empty: local only, nothing ever sent.
        std::string url;
        // The data folder; the player and the outbox live in its
        // "leaderboard/". Empty: kept in memory only.
        std::string folder;
        double timeoutSeconds = 10.0;
        double connectTimeoutSeconds = 4.0;
        // The pause after a write fails, doubled each time up to the most.
        double firstRetrySeconds = 2.0;
        double maxRetrySeconds = 300.0;
        // Tries of a read before it is given up, and the pause before the second.
        int readAttempts = 3;
        double readRetrySeconds = 0.5;
    };

    // What became of a run sent, as far as the player is to be told.
    struct Submission {
        enum class Outcome { accepted, queued, refused };
        Outcome outcome = Outcome::queued;
        std::string board;
        // Accepted: this run's score, the player's place of how many and
        // best score on the board after it.
        std::int32_t score = 0;
        std::int32_t rank = 0;
        std::int32_t of = 0;
        std::int32_t best = 0;
        bool newBest = false;
        bool repeated = false;
        std::string runId;
        // Refused: the server's reason ("replay_mismatch"); queued: "offline",
        // "busy" or "rate_limited".
        std::string reason;
        // The server's words, or what kept the answer away.
        std::string message;
    };
    using SubmitDone = std::function<void(const Submission&)>;

    // Why a read has no answer.
    struct Failure {
        enum class Kind { none, localOnly, offline, busy, notFound, refused, badAnswer };
        Kind kind = Kind::none;
        int status = 0;
        std::string reason;
        std::string message;
    };

    template <class T>
    struct Answer {
        std::optional<T> value;
        Failure failure;
        [[nodiscard]] bool ok() const { return value.has_value(); }
    };

    struct Entry {
        std::int32_t rank = 0;
        std::string playerId;
        std::string name;
        std::int32_t score = 0;
        std::string runId;
        std::string time;
    };
    struct Board {
        std::string board;
        std::int32_t of = 0;
        std::int32_t offset = 0;
        std::vector<Entry> entries;
    };
    // The player's place: their entry with those around it.
    struct Around {
        std::string board;
        std::int32_t of = 0;
        std::int32_t rank = 0;
        std::vector<Entry> entries;
    };
    struct Daily {
        std::string date; // YYYY-MM-DD, UTC
        std::string board;
        std::uint64_t seed = 0;
        std::string mode;
        std::string endsAt;
    };
    struct Run {
        std::string runId;
        std::string board;
        std::string playerId;
        std::string name;
        std::int32_t score = 0;
        std::uint32_t steps = 0;
        std::string record; // the run record's text form
    };

    LeaderboardClient(std::shared_ptr<engine::HttpClient> http, Options options);
    ~LeaderboardClient();
    LeaderboardClient(const LeaderboardClient&) = delete;
    LeaderboardClient& operator=(const LeaderboardClient&) = delete;

    // An address the game may talk to: https to any host, or http to a
    // loopback address only (127.x.x.x, localhost, [::1]); no user, query or
    // fragment. `normal` gets it without trailing slashes and with the scheme
    // and host in lower case. Empty is allowed (local only).
    [[nodiscard]] static bool checkUrl(std::string_view url, std::string& normal, std::string& why);
    // colours, shapes, daily-YYYY-MM-DD.
    [[nodiscard]] static bool isBoardName(std::string_view board);

    [[nodiscard]] bool enabled() const { return !options_.url.empty() && http_ != nullptr; }
    [[nodiscard]] const std::string& url() const { return options_.url; }

    // Delivers the answers that came and starts what is due; `now` is real
    // seconds (any monotonic clock).
    void update(double now);

    // The profile's name: used when the player is made, and a rename follows
    // it to the server once the player exists.
    void setName(const std::string& name);
    [[nodiscard]] bool hasPlayer() const { return player_.has_value(); }
    [[nodiscard]] std::string playerId() const { return player_ ? player_->id : std::string(); }
    // The name the server has for the player.
    [[nodiscard]] std::string serverName() const { return player_ ? player_->name : std::string(); }

    // Queues `record` (text form) for `board` and tries it at once; `done`
    // hears the first outcome: accepted, refused, or queued when the server
    // could not be reached (the run then goes out later by itself).
    void submit(const std::string& board, const std::string& record, SubmitDone done);
    // Runs waiting in the outbox for this server.
    [[nodiscard]] std::size_t queued() const;
    // Whether this record is the last one sent (or queued) for `board`.
    [[nodiscard]] bool wasSent(const std::string& board, const std::string& record) const;
    // The same by the record's digest (digestOf), for callers that ask often.
    [[nodiscard]] bool wasSentDigest(const std::string& board, const std::string& digest) const;
    [[nodiscard]] static std::string digestOf(const std::string& record);
    // Hears what became of runs whose sender was told "queued" (or that
    // waited from an earlier session).
    std::function<void(const Submission&)> onLaterOutcome;

    void board(const std::string& board, std::int32_t limit, std::int32_t offset,
               std::function<void(const Answer<Board>&)> done);
    // The player's own entry with `n` above and below; notFound without a
    // run on the board (or without a player yet).
    void around(const std::string& board, std::int32_t n, std::function<void(const Answer<Around>&)> done);
    void daily(std::function<void(const Answer<Daily>&)> done);
    void run(const std::string& runId, std::function<void(const Answer<Run>&)> done);

private:
    struct Player {
        std::string id;
        std::string token;
        std::string name; // as the server has it
    };
    struct Queued {
        std::uint64_t id = 0;
        std::string server;
        std::string board;
        std::string record;
        // Tokens the server did not know while this run waited.
        int unauthorized = 0;
    };
    enum class Write { none, signUp, rename, run };
    using Handler = std::function<void(const engine::HttpClient::Response&)>;

    void loadFiles();
    void savePlayers();
    void saveOutbox();
    [[nodiscard]] std::string folderFile(const char* name) const;

    void startWrite();
    void signUp();
    void rename();
    void sendRun(const Queued& run);
    void onSignUp(const engine::HttpClient::Response& r);
    void onRename(const engine::HttpClient::Response& r, const std::string& name);
    void onRun(const engine::HttpClient::Response& r, std::uint64_t id);
    // After a write failed for a while: the pause before the next.
    void backOff(const engine::HttpClient::Response& r);
    void tellQueued(const engine::HttpClient::Response& r);
    void refuse(std::uint64_t id, const std::string& reason, const std::string& message);
    void tell(std::uint64_t id, const Submission& s);
    [[nodiscard]] std::vector<Queued>::iterator firstQueued();

    void request(const std::string& method, const std::string& path, const std::string& body, bool authorised,
                 Handler handler);
    void get(const std::string& path, int attemptsLeft, const Handler& handler);
    void later(std::function<void()> call);
    // A read answered at the next update with a failure of the client's own
    // (never during the call that asked).
    template <class T>
    void answerLater(std::function<void(const Answer<T>&)> done, Failure::Kind kind, const char* reason) {
        Answer<T> a;
        a.failure.kind = kind;
        a.failure.reason = reason;
        later([done = std::move(done), a] { done(a); });
    }

    std::shared_ptr<engine::HttpClient> http_;
    Options options_;
    // Answers of the HTTP client check it before they touch this client.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    double now_ = 0.0;

    // Every server's player, by address (a token is of one server only).
    std::map<std::string, Player> players_;
    std::optional<Player> player_;
    std::string wantedName_ = "Player";
    std::string refusedName_;

    std::vector<Queued> outbox_;
    // By server, by board: the digest of the record last sent or queued.
    std::map<std::string, std::map<std::string, std::string>> sent_;
    std::map<std::uint64_t, SubmitDone> waiting_;
    std::uint64_t nextId_ = 1;

    Write writing_ = Write::none;
    double nextWriteAt_ = 0.0;
    int writeFailures_ = 0;

    struct Retry {
        double due = 0.0;
        std::string path;
        int attemptsLeft = 0;
        Handler handler;
    };
    std::vector<Retry> retries_;
    std::vector<std::function<void()>> later_;
    std::minstd_rand jitter_;
};

} // namespace glintway
