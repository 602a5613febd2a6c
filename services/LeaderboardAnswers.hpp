#pragma once

#include "engine/HttpClient.hpp"
#include "services/LeaderboardPlayer.hpp"
#include "services/LeaderboardTicket.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// What the leaderboard server's answers say (server/README.md), read from
// JSON into values the game can trust: ids that are ids, names without
// control characters and short, ranks from 1, a daily board of its date.
// What cannot be vouched for is a failure, never a value.
//
// The checks of ids, tokens and the text form of records live here alone,
// so the contract's own checks can take their place in one edit.
class LeaderboardAnswers {
public:
    using Response = engine::HttpClient::Response;

    // A name or a time from a server longer than this is cut (the server's
    // own rule is far shorter).
    static constexpr std::size_t kMaxShownBytes = 64;
    // The text form of the longest record the server takes.
    static constexpr std::size_t kMaxRecordText = 96 * 1024;
    static constexpr std::size_t kMaxTokenBytes = 512;
    // Entries of one answer kept at most.
    static constexpr std::size_t kMaxEntries = 200;

    // --- Values --------------------------------------------------------------------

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

    // What became of a run sent, as far as the player is to be told.
    struct Submission {
        // Held: the server took the run but keeps it off the boards until a
        // moderator has seen it (its `runId` and `score` are set).
        enum class Outcome { accepted, held, queued, refused };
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
        // Refused: the server's reason ("replay_mismatch"). Queued (not sent
        // yet): "offline", "busy", "rate_limited", "too_fast" (sent before
        // the run's length had passed since its ticket: it goes again when it
        // has), "unauthorized" (a 401 from something that is not the
        // server), "bad_answer", or "http_NNN" for an answer that is not the
        // server's own words.
        std::string reason;
        // The server's words, or what kept the answer away.
        std::string message;
        // The record's (LeaderboardOutbox::digestOf), to tell whose outcome it is.
        std::string digest;
    };

    // What an answer to a write (a new player, a rename, a run) means.
    struct Verdict {
        enum class Kind {
            // Done: the server took it.
            done,
            // The server itself refused it, for one of its documented reasons:
            // sending it again would be refused again.
            refused,
            // Not done, for now: no answer, the server busy, or an answer that
            // is not the server's own (a proxy, a portal, a redirect).
            later,
            // A 401: whether the server still knows the player is to be asked
            // before anything is given up.
            checkPlayer,
        };
        Kind kind = Kind::later;
        std::string reason;
        std::string message;
        // Seconds the server asked to wait (Retry-After), if any.
        std::optional<double> retryAfter;
    };

    // What GET /v1/players/me says of the player.
    enum class Known { yes, unknownPlayer, cannotTell };

    // --- Checks ----------------------------------------------------------------------

    // A bearer token: base64url, of a sane length (it goes into a header).
    [[nodiscard]] static bool isToken(std::string_view s);
    // A run ticket as a record can carry it: 1 to 64 base64url characters.
    [[nodiscard]] static bool isTicket(std::string_view s);
    // Seconds since 1970 of a UTC time in the server's form
    // ("2026-12-24T13:05:42Z", a fraction of a second allowed).
    [[nodiscard]] static std::optional<std::int64_t> utcSeconds(std::string_view text);
    // The text form of a run record, as far as the client can tell.
    [[nodiscard]] static bool isRecordText(std::string_view s);
    // What a server sends to be shown: no control characters, not too long.
    [[nodiscard]] static std::string shown(std::string s);
    // The seconds of a Retry-After header, if it has a number.
    [[nodiscard]] static std::optional<double> retryAfter(const Response& r);

    // --- Reads -----------------------------------------------------------------------

    [[nodiscard]] static Failure failureOf(const Response& r);
    // Worth asking again: no answer, a timeout, too many requests, the server's trouble.
    [[nodiscard]] static bool retryable(const Response& r);
    [[nodiscard]] static Answer<Board> boardOf(const Response& r);
    [[nodiscard]] static Answer<Around> aroundOf(const Response& r);
    [[nodiscard]] static Answer<Daily> dailyOf(const Response& r);
    [[nodiscard]] static Answer<Run> runOf(const Response& r);

    // --- Writes ----------------------------------------------------------------------

    // POST /v1/players: `made` is the new player when done.
    [[nodiscard]] static Verdict signUpOf(const Response& r, LeaderboardPlayer& made);
    // PUT /v1/players/me.
    [[nodiscard]] static Verdict renameOf(const Response& r);
    // POST /v1/runs: `accepted` holds the server's figures when done (its
    // outcome accepted or held).
    [[nodiscard]] static Verdict runOf(const Response& r, Submission& accepted);
    // POST /v1/tickets for `board`: `made` is the ticket when done.
    [[nodiscard]] static Verdict ticketOf(const Response& r, const std::string& board,
                                          LeaderboardTicket& made);
    // GET /v1/players/me for the player `id`.
    [[nodiscard]] static Known playerOf(const Response& r, const std::string& id);
};

} // namespace glintway
