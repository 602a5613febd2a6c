/*
 * Turns the leaderboard server's HTTP responses into checked values, working only on its arguments
 * and keeping no state between calls. Reads pass through answerOf, which wants a 200 with a JSON
 * object and leaves either a value or a failure. Writes look for success first, then ask
 * serverRefusal whether the server itself said no, and let notYet turn what remains into a "later"
 * verdict. A write is therefore given up as refused only when both the reason in the body and the
 * HTTP status match the server's API. A checkPlayer verdict leaves the question open, and playerOf
 * reads the answer that settles it.
 */
#include "services/LeaderboardAnswers.hpp"

#include "contract/Base64Url.hpp"
#include "contract/Identifiers.hpp"

#include "contract/BoardName.hpp"
#include "contract/RunRecord.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <initializer_list>

namespace glintway {

namespace {

using nlohmann::json;
using Response = LeaderboardAnswers::Response;
using Verdict = LeaderboardAnswers::Verdict;

// A missing key and a value of another type both read as the empty string, so callers need a
// single test for either case. A number is not turned into text: a seed sent as 42 instead of "42"
// comes back empty.
std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts; the string "true" and the number 1 read as false, as does a missing
// key.
bool flagOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Missing or non-integer values read as 0, and that includes 3.0, which JSON holds as a float.
// Callers for whom 0 is not a valid figure must test for it, as entryOf does with the rank.
std::int32_t intOf(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) {
        return 0;
    }
    // Clamped while still 64 bits wide, since the cast alone would wrap: 3000000000 becomes
    // 2147483647 here, not a negative score.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
}

// The body as a JSON object; nothing when it is not one.
std::optional<json> objectOf(const Response& r) {
    // The last argument turns exceptions off, so a malformed body gives a discarded value instead
    // of throwing. The object test also matters: find() by key would match nothing in an array or
    // a string.
    json j = json::parse(r.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    return j;
}

// The server's own refusal: a JSON object whose "error" is one of the
// reasons of its API, with the status its API gives that reason. A proxy, a
// captive portal or a load balancer in between says something else.
struct Refusal {
    std::string reason;
    // Already passed through shown(), so verdicts and failures hand it on as it is.
    std::string message;
};

// Reason and status have to agree. "not_found" with 404 or 405 is a refusal, while "banned" with a
// 502 is treated as somebody else's answer and gives nothing.
std::optional<Refusal> serverRefusal(const Response& r) {
    struct Documented {
        std::string_view reason;
        int status;
        int alsoStatus; // 0: none
    };
    // The names of the server's API (server/README.md), each with its status.
    static constexpr Documented documented[] = {
        {"bad_request", 400, 0},
        {"bad_record", 400, 0},
        {"bad_name", 400, 0},
        {"unauthorized", 401, 0},
        {"unknown_player", 401, 0},
        {"banned", 403, 0},
        {"not_found", 404, 405},
        {"duplicate_run", 409, 0},
        {"ticket_spent", 409, 0},
        {"too_large", 413, 414},
        {"wrong_board", 422, 0},
        {"unknown_version", 422, 0},
        {"replay_mismatch", 422, 0},
        {"no_ticket", 422, 0},
        {"bad_ticket", 422, 0},
        {"too_fast", 422, 0},
        {"rate_limited", 429, 0},
        {"internal", 500, 0},
        {"busy", 503, 0},
        {"unavailable", 503, 0},
    };
    // Also covers status 0, a request without an answer. Because of this test an alsoStatus of 0
    // can never match a response further down.
    if (r.status < 400) {
        return std::nullopt;
    }
    const auto body = objectOf(r);
    if (!body) {
        return std::nullopt;
    }
    // A body without a text "error" gives an empty reason, which equals no row of the table and
    // ends in nullopt.
    const std::string reason = textOf(*body, "error");
    for (const Documented& d : documented) {
        if (d.reason == reason) {
            if (r.status != d.status && r.status != d.alsoStatus) {
                return std::nullopt;
            }
            return Refusal{reason, LeaderboardAnswers::shown(textOf(*body, "message"))};
        }
    }
    return std::nullopt;
}

bool among(const std::string& reason, std::initializer_list<std::string_view> reasons) {
    return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
}

// Retry-After is read for whatever kind of verdict is built, so a refusal or a success carries the
// wait too if the server sent one.
Verdict verdict(Verdict::Kind kind, std::string reason, std::string message, const Response& r) {
    Verdict v;
    v.kind = kind;
    v.reason = std::move(reason);
    v.message = std::move(message);
    v.retryAfter = LeaderboardAnswers::retryAfter(r);
    return v;
}

// Not done for now, and why in the player's terms: the server could not be
// reached, was busy, or something else answered in its place.
Verdict notYet(const Response& r, const std::optional<Refusal>& refusal) {
    // The tests run from the most specific to the least. No answer comes first because there is
    // then no status to judge, and rate_limited keeps its own reason while the server's other
    // troubles share "busy".
    if (!r.answered()) {
        return verdict(Verdict::Kind::later, "offline", r.error, r);
    }
    if (refusal && refusal->reason == "rate_limited") {
        return verdict(Verdict::Kind::later, "rate_limited", refusal->message, r);
    }
    if (refusal && among(refusal->reason, {"busy", "unavailable", "internal"})) {
        return verdict(Verdict::Kind::later, "busy", refusal->message, r);
    }
    // Reached when a caller could not use a success body, or for a 2xx it does not expect, such as
    // 204. No refusal can be present here, as serverRefusal ignores statuses below 400.
    if (r.status >= 200 && r.status < 300) {
        return verdict(Verdict::Kind::later, "bad_answer", "the leaderboard's answer is not understood", r);
    }
    // Catches redirects, foreign errors and refusals the calling function does not list. For
    // example, a "banned" answer to a rename gives the reason "http_403" together with the
    // server's own message.
    return verdict(
        Verdict::Kind::later, fmt::format("http_{}", r.status),
        refusal
            ? refusal->message
            : fmt::format("the leaderboard's address answered HTTP {}, not in the server's words", r.status),
        r);
}

// The status stays 0 in this failure, so the kind and not the status tells a bad body from an
// answer that never came.
LeaderboardAnswers::Failure badAnswer(const std::string& what) {
    LeaderboardAnswers::Failure f;
    f.kind = LeaderboardAnswers::Failure::Kind::badAnswer;
    f.reason = "bad_answer";
    f.message = what;
    return f;
}

// A read's answer: the server's failure, a body that is no JSON object, or
// what `parse` makes of the body (it sets a failure when it cannot vouch for it).
template <class T, class Parse>
LeaderboardAnswers::Answer<T> answerOf(const Response& r, std::string_view what, Parse parse) {
    LeaderboardAnswers::Answer<T> a;
    // Only 200 will do for a read. A 204 goes to failureOf and comes out as refused with the
    // reason "http_204".
    if (r.status != 200) {
        a.failure = LeaderboardAnswers::failureOf(r);
    } else if (const auto body = objectOf(r)) {
        // The callback gets the whole answer by reference and must set either the value or the
        // failure; leaving both alone would make ok() false with a failure of kind none.
        parse(*body, a);
    } else {
        a.failure = badAnswer(fmt::format("{} is not JSON", what));
    }
    return a;
}

std::optional<LeaderboardAnswers::Entry> entryOf(const json& e) {
    if (!e.is_object()) {
        return std::nullopt;
    }
    LeaderboardAnswers::Entry out;
    out.rank = intOf(e, "rank");
    out.playerId = textOf(e, "player_id");
    out.name = LeaderboardAnswers::shown(textOf(e, "name"));
    out.score = intOf(e, "score");
    out.runId = textOf(e, "run_id");
    out.time = LeaderboardAnswers::shown(textOf(e, "time"));
    // An absent rank reads as 0 and drops the entry. The run id is required, while the player id
    // may be absent but must be a proper id when it is there.
    if (out.rank < 1 || !Identifiers::isId(out.runId) ||
        (!out.playerId.empty() && !Identifiers::isId(out.playerId))) {
        return std::nullopt;
    }
    return out;
}

std::vector<LeaderboardAnswers::Entry> entriesOf(const json& body) {
    std::vector<LeaderboardAnswers::Entry> out;
    const auto it = body.find("entries");
    if (it == body.end() || !it->is_array()) {
        return out;
    }
    // An entry that fails its checks is skipped without spoiling the rest of the list. The limit
    // counts entries kept, not entries seen, so 10 bad ones followed by 200 good ones still give
    // 200.
    for (const json& e : *it) {
        if (auto entry = entryOf(e); entry && out.size() < LeaderboardAnswers::kMaxEntries) {
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

} // namespace

// --- Checks ----------------------------------------------------------------------------

bool LeaderboardAnswers::isToken(std::string_view s) {
    return s.size() <= kMaxTokenBytes && Base64Url::isAlphabet(s);
}

bool LeaderboardAnswers::isTicket(std::string_view s) {
    return !s.empty() && s.size() <= RunRecord::kMaxTicketBytes && Base64Url::isAlphabet(s);
}

// Reads the fields at fixed positions, checks the calendar date, then adds up the seconds:
// "1970-01-02T00:00:01Z" is one day and one second, 86401. The ticket's lifetime in ticketOf is
// the difference of two such results.
std::optional<std::int64_t> LeaderboardAnswers::utcSeconds(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS, an optional fraction, Z.
    const auto number = [&](std::size_t at, std::size_t digits, int& out) {
        if (at + digits > text.size()) {
            return false;
        }
        // Parsing has to end exactly at the last digit expected. "1:" would otherwise pass as 1,
        // since from_chars stops quietly at the first character it cannot use.
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, out);
        return ec == std::errc() && end == text.data() + at + digits;
    };
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The length is tested first, so the separators can be indexed without looking past the end:
    // 19 characters of date and time plus the Z make 20.
    if (text.size() < 20 || !number(0, 4, year) || text[4] != '-' || !number(5, 2, month) || text[7] != '-' ||
        !number(8, 2, day) || text[10] != 'T' || !number(11, 2, hour) || text[13] != ':' ||
        !number(14, 2, minute) || text[16] != ':' || !number(17, 2, second) || text.back() != 'Z') {
        return std::nullopt;
    }
    // A fraction is stepped over and dropped, so "13:05:42.75Z" gives the same second as
    // "13:05:42Z".
    std::size_t at = 19;
    if (text[at] == '.') {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // Exactly one character may be left, and it is the Z checked above. The date must be ok()
    // before it is converted, which turns away 30 February. Second 60 is let through for leap
    // seconds and gives the same number as the next minute's second 0.
    if (at + 1 != text.size() || !date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    // Widened before multiplying, because the product outgrows 32 bits for dates from 2038 on.
    return static_cast<std::int64_t>(days) * 86400 + hour * 3600 + minute * 60 + second;
}

bool LeaderboardAnswers::isRecordText(std::string_view s) {
    return s.size() <= kMaxRecordText && Base64Url::isAlphabet(s);
}

std::string LeaderboardAnswers::shown(std::string s) {
    // Control bytes go first, so the length limit applies to what is left. The cast keeps UTF-8
    // text whole: with a signed char, bytes from 0x80 up would be negative and be erased as if
    // below 0x20.
    std::erase_if(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (s.size() > kMaxShownBytes) {
        std::size_t cut = kMaxShownBytes;
        // s[cut] is the first byte to be dropped; while it is a UTF-8 continuation byte, the cut
        // would split a character. With a two-byte character at bytes 63 and 64, the cut moves
        // from 64 to 63 and the character goes entirely.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character
        }
        s.resize(cut);
    }
    return s;
}

std::optional<double> LeaderboardAnswers::retryAfter(const Response& r) {
    const auto header = r.header("retry-after");
    if (!header) {
        return std::nullopt;
    }
    double seconds = 0.0;
    const auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), seconds);
    // The date form of the header starts with a weekday name, fails to parse and counts as no wait
    // given. The comparison is written negated so that NaN is rejected along with negative
    // numbers.
    if (ec != std::errc() || !(seconds >= 0.0)) {
        return std::nullopt;
    }
    return seconds;
}

// --- Reads -----------------------------------------------------------------------------

bool LeaderboardAnswers::retryable(const Response& r) {
    return r.status == 0 || r.status == 408 || r.status == 429 || r.status >= 500;
}

// The kind comes from the status alone and the reason from the server's words if they are
// recognised. A proxy's plain 404 is thus notFound with the reason "http_404" and an empty
// message, while a proper 429 is busy with "rate_limited".
LeaderboardAnswers::Failure LeaderboardAnswers::failureOf(const Response& r) {
    Failure f;
    f.status = r.status;
    if (!r.answered()) {
        f.kind = Failure::Kind::offline;
        f.reason = "offline";
        f.message = r.error;
        return f;
    }
    if (const auto refusal = serverRefusal(r)) {
        f.reason = refusal->reason;
        f.message = refusal->message;
    }
    // Tested ahead of the rest because a 404 is not retryable and would otherwise end up as
    // refused.
    if (r.status == 404) {
        f.kind = Failure::Kind::notFound;
    } else if (retryable(r)) {
        f.kind = Failure::Kind::busy;
    } else {
        f.kind = Failure::Kind::refused;
    }
    if (f.reason.empty()) {
        f.reason = fmt::format("http_{}", r.status);
    }
    return f;
}

// Any JSON object gives a value: absent numbers are 0 and a missing list is empty. ok() therefore
// does not promise that there are entries to show.
LeaderboardAnswers::Answer<LeaderboardAnswers::Board> LeaderboardAnswers::boardOf(const Response& r) {
    return answerOf<Board>(r, "the board", [](const json& body, Answer<Board>& a) {
        Board b;
        b.board = textOf(body, "board");
        b.of = intOf(body, "of");
        b.offset = intOf(body, "offset");
        b.entries = entriesOf(body);
        a.value = std::move(b);
    });
}

LeaderboardAnswers::Answer<LeaderboardAnswers::Around> LeaderboardAnswers::aroundOf(const Response& r) {
    return answerOf<Around>(r, "the place", [](const json& body, Answer<Around>& a) {
        Around b;
        b.board = textOf(body, "board");
        b.of = intOf(body, "of");
        // Not checked against a lower bound as the entries' ranks are, so 0 here means that the
        // answer stated no usable place.
        b.rank = intOf(body, "rank");
        b.entries = entriesOf(body);
        a.value = std::move(b);
    });
}

LeaderboardAnswers::Answer<LeaderboardAnswers::Daily> LeaderboardAnswers::dailyOf(const Response& r) {
    return answerOf<Daily>(r, "the daily run", [](const json& body, Answer<Daily>& a) {
        Daily d;
        d.date = textOf(body, "date");
        d.board = textOf(body, "board");
        d.mode = textOf(body, "mode");
        d.endsAt = shown(textOf(body, "ends_at"));
        const std::string seed = textOf(body, "seed");
        // The seed is an unsigned 64-bit number sent as decimal text. The checks below need all
        // three of its conditions: "" has no digits, "12x" stops before the end, and a number
        // above 18446744073709551615 sets ec.
        const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), d.seed);
        // The board's name carries a date of its own, which must equal the separate "date" field;
        // a daily board of another day is a bad answer even if both parts are well formed.
        const auto board = BoardName::parse(d.board);
        if (!board || board->kind() != BoardName::Kind::daily || board->date() != d.date || seed.empty() ||
            ec != std::errc() || end != seed.data() + seed.size()) {
            a.failure = badAnswer("the daily run's date, board or seed is not understood");
        } else {
            a.value = std::move(d);
        }
    });
}

LeaderboardAnswers::Answer<LeaderboardAnswers::Run> LeaderboardAnswers::runOf(const Response& r) {
    return answerOf<Run>(r, "the run", [](const json& body, Answer<Run>& a) {
        Run run;
        run.runId = textOf(body, "run_id");
        run.board = textOf(body, "board");
        run.playerId = textOf(body, "player_id");
        run.name = shown(textOf(body, "name"));
        run.score = intOf(body, "score");
        // Raised to 0 before the cast, as -1 would turn into 4294967295 steps.
        run.steps = static_cast<std::uint32_t>(std::max(0, intOf(body, "steps")));
        run.record = textOf(body, "record");
        if (!isRecordText(run.record)) {
            a.failure = badAnswer("the run's record is not a run record's text");
        } else {
            a.value = std::move(run);
        }
    });
}

// --- Writes ----------------------------------------------------------------------------

LeaderboardAnswers::Verdict LeaderboardAnswers::signUpOf(const Response& r, LeaderboardPlayer& made) {
    // The player is filled in before the checks, so the path that fails them has to clear it
    // again; the caller never keeps an id without a usable token. With other statuses `made` is
    // left untouched.
    if (r.status == 200 || r.status == 201) {
        if (const auto body = objectOf(r)) {
            made.id = textOf(*body, "player_id");
            made.token = textOf(*body, "token");
            made.name = textOf(*body, "name");
            if (Identifiers::isId(made.id) && isToken(made.token)) {
                return verdict(Verdict::Kind::done, {}, {}, r);
            }
        }
        made = {};
        // The server may have made a player whose details cannot be read here, yet the verdict is
        // later with "bad_answer", not a refusal.
        return notYet(r, std::nullopt);
    }
    const auto refusal = serverRefusal(r);
    if (refusal && among(refusal->reason, {"bad_request", "bad_name", "too_large"})) {
        return verdict(Verdict::Kind::refused, refusal->reason, refusal->message, r);
    }
    return notYet(r, refusal);
}

LeaderboardAnswers::Verdict LeaderboardAnswers::renameOf(const Response& r) {
    if (r.status == 200 && objectOf(r)) {
        return verdict(Verdict::Kind::done, {}, {}, r);
    }
    // Decided on the status before the body is looked at, so a 401 from a proxy leads to the same
    // question about the player and not to a lost name.
    if (r.status == 401) {
        return verdict(Verdict::Kind::checkPlayer, "unauthorized", {}, r);
    }
    const auto refusal = serverRefusal(r);
    if (refusal && among(refusal->reason, {"bad_request", "bad_name"})) {
        return verdict(Verdict::Kind::refused, refusal->reason, refusal->message, r);
    }
    // Needs the server's own words: a bare 404 from something in between falls through to notYet
    // as "http_404".
    if (refusal && refusal->reason == "not_found") {
        return verdict(Verdict::Kind::checkPlayer, "not_found", refusal->message, r);
    }
    return notYet(r, refusal);
}

LeaderboardAnswers::Verdict LeaderboardAnswers::runOf(const Response& r, Submission& accepted) {
    if (r.status == 200 || r.status == 202) {
        const auto body = objectOf(r);
        const std::string status = body ? textOf(*body, "status") : std::string();
        // Accepted (200) goes on the board; held (202) waits for a moderator.
        const bool held = status == "held";
        // The word in the body decides between held and accepted, and either may come with 200 or
        // 202. Nothing is written to `accepted` until the status word and the run id have passed,
        // so an unclear answer leaves it as the caller had it.
        if (body && (held || status == "accepted") && Identifiers::isId(textOf(*body, "run_id"))) {
            accepted.outcome = held ? Submission::Outcome::held : Submission::Outcome::accepted;
            accepted.score = intOf(*body, "score");
            accepted.rank = intOf(*body, "rank");
            accepted.of = intOf(*body, "of");
            accepted.best = intOf(*body, "best");
            accepted.newBest = flagOf(*body, "new_best");
            accepted.repeated = flagOf(*body, "repeated");
            accepted.runId = textOf(*body, "run_id");
            if (held) {
                accepted.message = shown(textOf(*body, "message"));
            }
            return verdict(Verdict::Kind::done, {}, {}, r);
        }
        return notYet(r, std::nullopt);
    }
    if (r.status == 401) {
        return verdict(Verdict::Kind::checkPlayer, "unauthorized", {}, r);
    }
    const auto refusal = serverRefusal(r);
    // Sent before the run could have been played since its ticket: the
    // ticket stays good, and the same run is taken once real time allows.
    if (refusal && refusal->reason == "too_fast") {
        return verdict(Verdict::Kind::later, refusal->reason, refusal->message, r);
    }
    // These end the run's attempts. Reasons outside the list, such as "not_found", stay later, so
    // the run is not given up over them.
    if (refusal && among(refusal->reason, {"bad_request", "bad_record", "too_large", "wrong_board",
                                           "unknown_version", "replay_mismatch", "duplicate_run", "no_ticket",
                                           "bad_ticket", "ticket_spent", "banned"})) {
        return verdict(Verdict::Kind::refused, refusal->reason, refusal->message, r);
    }
    return notYet(r, refusal);
}

LeaderboardAnswers::Verdict LeaderboardAnswers::ticketOf(const Response& r, const std::string& board,
                                                         LeaderboardTicket& made) {
    if (r.status == 200 || r.status == 201) {
        // Cleared first because from_chars leaves its target alone when it fails, and an earlier
        // ticket's seed could otherwise linger.
        made = {};
        if (const auto body = objectOf(r)) {
            made.id = textOf(*body, "ticket");
            made.board = textOf(*body, "board");
            made.issuedAt = shown(textOf(*body, "issued_at"));
            made.expiresAt = shown(textOf(*body, "expires_at"));
            const std::string seed = textOf(*body, "seed");
            const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), made.seed);
            const auto issued = utcSeconds(made.issuedAt);
            const auto expires = utcSeconds(made.expiresAt);
            // An answer without its board is of the board asked for.
            if (made.board.empty()) {
                made.board = board;
            }
            // All parts must hold or no ticket is given: a ticket for another board, a seed with
            // trailing text, or an expiry at or before the issue time each end as later with
            // "bad_answer".
            if (isTicket(made.id) && made.board == board && !seed.empty() && ec == std::errc() &&
                end == seed.data() + seed.size() && issued && expires && *expires > *issued) {
                // Taken from the server's two times, so the local clock has no part in it: issued
                // 13:05:42 and expiring 14:05:42 the same day gives 3600.
                made.lifetimeSeconds = static_cast<double>(*expires - *issued);
                return verdict(Verdict::Kind::done, {}, {}, r);
            }
        }
        made = {};
        return notYet(r, std::nullopt);
    }
    if (r.status == 401) {
        return verdict(Verdict::Kind::checkPlayer, "unauthorized", {}, r);
    }
    const auto refusal = serverRefusal(r);
    // not_found: a server from before tickets, which ranks no run of this game.
    if (refusal && among(refusal->reason, {"bad_request", "wrong_board", "banned", "not_found"})) {
        return verdict(Verdict::Kind::refused, refusal->reason, refusal->message, r);
    }
    return notYet(r, refusal);
}

// Both firm answers need proof. Yes requires the same id echoed back, and unknownPlayer requires
// that reason with a 401. A 401 saying only "unauthorized", a portal's 200 page or no answer at
// all gives cannotTell.
LeaderboardAnswers::Known LeaderboardAnswers::playerOf(const Response& r, const std::string& id) {
    if (r.status == 200) {
        const auto body = objectOf(r);
        return body && textOf(*body, "player_id") == id ? Known::yes : Known::cannotTell;
    }
    const auto refusal = serverRefusal(r);
    return refusal && refusal->reason == "unknown_player" ? Known::unknownPlayer : Known::cannotTell;
}

} // namespace glintway
