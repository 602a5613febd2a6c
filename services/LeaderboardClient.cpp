/*
 * Checks the game's requests locally, hands writes to the outbox and sends reads itself through
 * get(). Both ways meet in request(), which adds the address, headers and token and guards the
 * answer with alive_. What cannot finish at once is parked in notices_, later_ or retries_ and
 * goes on in update(), so without further calls to it retries and local refusals stay unheard.
 * update() also sets now_, from which retries are timed. An address that fails its check leaves
 * options_.url empty, and enabled() then turns reads, submits and ticket requests away.
 */
#include "services/LeaderboardClient.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "contract/RunRecord.hpp"
#include "engine/Log.hpp"
#include "services/LeaderboardUrl.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace glintway {

namespace {

// A board a run can be sent to, on a ticket of its own: a week's board
// shows the runs of its all-time board, it takes none of its own.
bool takesRuns(const std::string& board) {
    // A name that does not parse counts as a board that takes no runs, so callers need no check of
    // their own first.
    const auto name = BoardName::parse(board);
    return name && name->kind() != BoardName::Kind::weekly;
}

// A refused address becomes an empty one, which enabled() reads as local only; the game goes on
// without a server instead of failing to start.
std::string checkedUrl(const std::string& url) {
    Result<std::string> normal = LeaderboardUrl::check(url);
    if (!normal) {
        engine::logWarning(fmt::format("Leaderboard: the address {}; the scores stay on this device",
                                       normal.error().message));
        return {};
    }
    return std::move(normal).value();
}

std::function<std::int64_t()> wallClockOf(const LeaderboardClient::Options& o) {
    if (o.wallMs) {
        return o.wallMs;
    }
    // The system clock counts from 1970 and so still means something after a restart, which a
    // steady clock's reading need not.
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
}

LeaderboardBackoff::Options backoffOf(const LeaderboardClient::Options& o) {
    LeaderboardBackoff::Options b;
    b.firstSeconds = o.firstRetrySeconds;
    b.mostSeconds = o.maxRetrySeconds;
    b.spread = o.retrySpread;
    b.seed = o.retrySeed;
    return b;
}

} // namespace

// --- Life ----------------------------------------------------------------------------

LeaderboardClient::LeaderboardClient(std::shared_ptr<engine::HttpClient> http, Options options)
    : http_(std::move(http)), options_([&] {
          // The address is replaced before options_ is built, because the members after it
          // (files_, tickets_, outbox_) are made from options_ and enabled() already reads it in
          // this list.
          options.url = checkedUrl(options.url);
          return std::move(options);
      }()),
      files_(options_.folder, options_.write), tickets_(options_.url, files_,
                                                        {wallClockOf(options_),
                                                         [this] {
                                                             // Asked anew at each call, not copied, so a clock
                                                             // set later through setSendClock() is the one used.
                                                             return sendClock();
                                                         }}),
      outbox_(enabled() ? options_.url : std::string(), files_, backoffOf(options_),
              {[this](const std::string& method, const std::string& path, std::string body,
                      const std::string& token,
                      Handler handler) { request(method, path, std::move(body), token, std::move(handler)); },
               [this](const Submission& s) {
                   // Looked up when the outcome comes, since the listener is set only after
                   // construction.
                   if (onLaterOutcome) {
                       onLaterOutcome(s);
                   }
               },
               [this](const Notice& n) { notify(n); }, &tickets_,
               [this] {
                   return sendClock();
               }}) {
    // Files that could not be used are reported but do not stop the start; whatever was loaded is
    // restored below.
    LeaderboardFiles::Contents contents = files_.load();
    for (const LeaderboardFiles::SetAside& s : contents.setAside) {
        engine::logWarning(
            s.movedTo.empty()
                ? fmt::format("Leaderboard: {} cannot be used ({}) nor moved aside", s.file, s.why)
                : fmt::format("Leaderboard: {} cannot be used ({}); it is kept as {}", s.file, s.why,
                              s.movedTo));
        Notice n;
        n.kind = Notice::Kind::fileSetAside;
        n.file = s.file;
        n.detail = s.why;
        notify(std::move(n));
    }
    // The tickets are moved out first, because the next line gives the whole of contents away.
    tickets_.restore(std::move(contents.tickets));
    outbox_.restore(std::move(contents));
    // Counted only after the restore, which is what fills the outbox with the earlier runs.
    if (enabled() && queued() > 0) {
        engine::log(fmt::format("Leaderboard: {} runs of an earlier session wait to be sent", queued()));
        Notice n;
        n.kind = Notice::Kind::runsWaiting;
        n.count = queued();
        notify(std::move(n));
    }
}

// Silences answers still under way. Members end in reverse order, so alive_ outlives the outbox
// and the tickets, and a weak pointer alone would still lock while those are already gone; the
// flag closes that gap.
LeaderboardClient::~LeaderboardClient() {
    *alive_ = false;
}

// Without a clock of its own this is the time of the last update(), so it stands still between
// updates and is 0 before the first.
double LeaderboardClient::sendClock() const {
    return options_.steadySeconds ? options_.steadySeconds() : now_;
}

void LeaderboardClient::setSendClock(std::function<double()> clock) {
    options_.steadySeconds = std::move(clock);
}

void LeaderboardClient::notify(Notice notice) {
    notices_.push_back(std::move(notice));
}

// --- The step ---------------------------------------------------------------------

void LeaderboardClient::update(double now) {
    // Set before anything else, as the retries and the send clock in this step read it.
    now_ = now;
    if (!notices_.empty()) {
        // Swapped out so that a listener causing another notice adds it to the emptied list, where
        // it waits for the next update(), and does not disturb this loop. With no listener set,
        // the notices are dropped here.
        std::vector<Notice> told;
        told.swap(notices_);
        for (const Notice& n : told) {
            if (onNotice) {
                onNotice(n);
            }
        }
    }
    // Write failures are collected from the file writer here, so both the log and the listener are
    // reached on the thread that calls update().
    for (const Error& e : files_.takeFailures()) {
        engine::logWarning("Leaderboard: " + e.message);
        Notice n;
        n.kind = Notice::Kind::notSaved;
        n.detail = e.message;
        if (onNotice) {
            onNotice(n);
        }
    }
    if (!later_.empty()) {
        // A call may ask for something that is refused again and lands in later_; growing the list
        // being walked would invalidate the loop, so such calls wait for the next update().
        std::vector<std::function<void()>> calls;
        calls.swap(later_);
        for (auto& call : calls) {
            call();
        }
    }
    if (!retries_.empty()) {
        // Due reads leave retries_ before any is started, because an answer handled by get() can
        // add to that list. Reads not yet due keep their order.
        std::vector<Retry> due;
        for (auto it = retries_.begin(); it != retries_.end();) {
            if (it->due <= now_) {
                due.push_back(std::move(*it));
                it = retries_.erase(it);
            } else {
                ++it;
            }
        }
        for (Retry& r : due) {
            get(r.path, r.attemptsLeft, std::move(r.handler));
        }
    }
    outbox_.update(now_);
}

// Puts a call off to the next update(), so a caller's callback does not run inside the function it
// just called.
void LeaderboardClient::later(std::function<void()> call) {
    later_.push_back(std::move(call));
}

void LeaderboardClient::request(const std::string& method, const std::string& path, std::string body,
                                const std::string& token, Handler handler) {
    engine::HttpClient::Request r;
    r.method = method;
    r.url = options_.url + path;
    r.timeoutSeconds = options_.timeoutSeconds;
    r.connectTimeoutSeconds = options_.connectTimeoutSeconds;
    r.headers.emplace_back("Accept", "application/json");
    if (!body.empty()) {
        r.headers.emplace_back("Content-Type", "application/json");
    }
    if (!token.empty()) {
        r.headers.emplace_back("Authorization", "Bearer " + token);
    }
    r.body = std::move(body);
    // The answer may come after this client has ended. Handlers capture a bare this, so they run
    // only if the flag still exists and is true.
    std::weak_ptr<bool> alive = alive_;
    http_->send(std::move(r), [alive, handler = std::move(handler)](const Response& response) {
        if (const auto a = alive.lock(); a && *a) {
            handler(response);
        }
    });
}

// --- Writes ----------------------------------------------------------------------------

bool LeaderboardClient::wasSent(const std::string& board, const std::string& record) const {
    return wasSentDigest(board, digestOf(record));
}

// Checks run from the most general to the record itself, and the first that fails sets the reason.
// Only a submit that passes all of them reaches the outbox.
void LeaderboardClient::submit(const std::string& board, const std::string& record, SubmitDone done) {
    Submission refusedNow;
    refusedNow.outcome = Submission::Outcome::refused;
    refusedNow.board = board;
    if (!enabled()) {
        refusedNow.reason = "local_only";
        refusedNow.message = "no leaderboard is set";
    } else if (!takesRuns(board)) {
        refusedNow.reason = "wrong_board";
        refusedNow.message =
            BoardName::parse(board) ? "a week's board takes no runs of its own" : "no such board";
    } else if (!LeaderboardAnswers::isRecordText(record)) {
        refusedNow.reason = "bad_record";
        refusedNow.message = "the record is not a run record's text";
    }
    // An empty reason is the sign that no check refused the run, so each refusal above must set
    // one.
    if (!refusedNow.reason.empty()) {
        later([done = std::move(done), refusedNow] {
            if (done) {
                done(refusedNow);
            }
        });
        return;
    }
    // Not before it could have been played since its ticket came.
    std::optional<double> notBefore;
    // A ticket received at 100 and 7200 steps at 120 a second give 160, less the allowance. The
    // rate is checked before it divides. A record without a ticket, or with one whose arrival is
    // not known, gets no earliest time.
    if (const Result<RunRecord> r = RunRecord::fromText(record); r && !r->ticket.empty() && r->stepRate > 0) {
        if (const auto came = tickets_.receivedAt(r->ticket)) {
            notBefore = *came + static_cast<double>(r->steps) / r->stepRate -
                        LeaderboardOutbox::kRealTimeAllowanceSeconds;
        }
    }
    outbox_.submit(board, record, std::move(done), notBefore);
}

// --- Run tickets ---------------------------------------------------------------------

void LeaderboardClient::wantTickets(std::vector<std::string> boards) {
    if (!enabled()) {
        return;
    }
    // Boards that take no runs are dropped here, so no ticket is asked for them; an emptied list
    // is still passed on and ends the wanting.
    std::erase_if(boards, [](const std::string& b) { return !takesRuns(b); });
    tickets_.want(std::move(boards));
}

bool LeaderboardClient::hasTicket(const std::string& board) const {
    return enabled() && tickets_.has(board);
}

std::optional<LeaderboardClient::Ticket> LeaderboardClient::takeTicket(const std::string& board) {
    if (!enabled()) {
        return std::nullopt;
    }
    return tickets_.take(board);
}

// --- Reads -----------------------------------------------------------------------------

void LeaderboardClient::get(const std::string& path, int attemptsLeft, Handler handler) {
    // Each try carries its own count and a copy of the handler, so a retry needs nothing but its
    // entry in retries_. The handler hears only the final response, good or bad.
    request("GET", path, {}, {}, [this, path, attemptsLeft, handler = std::move(handler)](const Response& r) {
        if (LeaderboardAnswers::retryable(r) && attemptsLeft > 1) {
            // With the defaults, 3 attempts left means 1 tried and a pause of 0.5 seconds; 2 left
            // means 2 tried and 1.5 seconds; with 1 left the answer goes to the handler as it is.
            const int tried = options_.readAttempts - attemptsLeft + 1;
            double pause = options_.readRetrySeconds * std::pow(3.0, tried - 1);
            if (const auto wait = LeaderboardAnswers::retryAfter(r)) {
                // The server can lengthen the pause but only to 10 seconds, since someone is
                // waiting for a read: a wait of 60 becomes 10, and one of 0.2 leaves 0.5 as it
                // was.
                pause = std::max(pause, std::min(*wait, 10.0));
            }
            retries_.push_back({now_ + pause, path, attemptsLeft - 1, handler});
            return;
        }
        handler(r);
    });
}

void LeaderboardClient::board(const std::string& board, std::int32_t limit, std::int32_t offset,
                              std::function<void(const Answer<Board>&)> done) {
    // Only a name that parses is put into the path. Refusals go through answerLater(), so done is
    // not called before this returns.
    if (!enabled() || !BoardName::parse(board)) {
        answerLater(std::move(done), enabled() ? Failure::Kind::refused : Failure::Kind::localOnly,
                    enabled() ? "wrong_board" : "local_only");
        return;
    }
    // Out-of-range pages are pulled in, not refused: a limit of 500 asks for 100, an offset of -5
    // for 0.
    const std::string path = fmt::format("/v1/boards/{}?limit={}&offset={}", board, std::clamp(limit, 1, 100),
                                         std::max(offset, 0));
    get(path, options_.readAttempts,
        [this, done = std::move(done)](const Response& r) { answer(done, LeaderboardAnswers::boardOf(r)); });
}

void LeaderboardClient::around(const std::string& board, std::int32_t n,
                               std::function<void(const Answer<Around>&)> done) {
    // The path needs the player's id, so without a player the answer is notFound and no request is
    // made; a name that does not parse gets the same answer.
    if (!enabled() || !BoardName::parse(board) || !hasPlayer()) {
        answerLater(std::move(done), !enabled() ? Failure::Kind::localOnly : Failure::Kind::notFound,
                    !enabled() ? "local_only" : "not_found");
        return;
    }
    const std::string path =
        fmt::format("/v1/boards/{}/around/{}?n={}", board, playerId(), std::clamp(n, 0, 50));
    get(path, options_.readAttempts,
        [this, done = std::move(done)](const Response& r) { answer(done, LeaderboardAnswers::aroundOf(r)); });
}

void LeaderboardClient::daily(std::function<void(const Answer<Daily>&)> done) {
    if (!enabled()) {
        answerLater(std::move(done), Failure::Kind::localOnly, "local_only");
        return;
    }
    get("/v1/daily", options_.readAttempts,
        [this, done = std::move(done)](const Response& r) { answer(done, LeaderboardAnswers::dailyOf(r)); });
}

void LeaderboardClient::run(const std::string& runId, std::function<void(const Answer<Run>&)> done) {
    // The id is joined to the path as it stands, so one of the wrong form is answered here and
    // never sent.
    if (!enabled() || !Identifiers::isId(runId)) {
        answerLater(std::move(done), enabled() ? Failure::Kind::notFound : Failure::Kind::localOnly,
                    enabled() ? "bad_request" : "local_only");
        return;
    }
    get("/v1/runs/" + runId, options_.readAttempts,
        [this, done = std::move(done)](const Response& r) { answer(done, LeaderboardAnswers::runOf(r)); });
}

} // namespace glintway
