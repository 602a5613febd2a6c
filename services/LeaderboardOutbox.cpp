/*
 * Sends sign-ups, renames, ticket requests and runs to one server, a single request at a time, and
 * keeps on disk what must outlive the session. update() sets the clock and calls startWrite() when
 * nothing is in flight and nextWriteAt_ has come; startWrite() picks one request and marks it in
 * writing_. The handler of its answer clears writing_, acts on the verdict from LeaderboardAnswers
 * and sets when the next request may go. A run stays in runs_ until the server takes or refuses
 * it, while its callback waits in waiting_ under the same id. restore() overwrites players and
 * digests, so it belongs before the first submit().
 */
#include "services/LeaderboardOutbox.hpp"

#include "engine/Log.hpp"
#include "utils/MD5.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace glintway {

namespace {

std::string bodyOf(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only the last few days' boards are worth remembering.
template <class Value>
void forgetOldDays(std::map<std::string, Value>& boards) {
    // The names are collected first because erasing from the map inside the loop over it would
    // break the loop's iterator.
    std::vector<std::string> days;
    for (const auto& [name, value] : boards) {
        if (name.starts_with("daily-")) {
            days.push_back(name);
        }
    }
    // With a limit of 3 and five days, i = 0 and 1 are erased and three stay. Adding on the left
    // keeps the unsigned sum right when there are fewer days than the limit; a subtraction would
    // wrap around. Boards of other kinds are not counted.
    for (std::size_t i = 0; i + LeaderboardOutbox::kSentDailyBoards < days.size(); ++i) {
        boards.erase(days[i]); // sorted: the oldest first
    }
}

// Whether the digest kept for `board` of `server` (the last one sent, or held) is `digest`.
bool lastDigestIs(const std::map<std::string, std::map<std::string, std::string>>& servers,
                  const std::string& server, const std::string& board, const std::string& digest) {
    const auto boards = servers.find(server);
    if (boards == servers.end()) {
        return false;
    }
    const auto it = boards->second.find(board);
    return it != boards->second.end() && it->second == digest;
}

} // namespace

LeaderboardOutbox::LeaderboardOutbox(std::string server, LeaderboardFiles& files,
                                     LeaderboardBackoff::Options backoff, Hooks hooks)
    : server_(std::move(server)), files_(files), hooks_(std::move(hooks)), backoff_(backoff) {}

// players_ keeps every server's player, since the file is always rewritten whole; player_ is a
// copy of the one for server_ and may be empty.
void LeaderboardOutbox::restore(LeaderboardFiles::Contents contents) {
    players_ = std::move(contents.players);
    if (const auto it = players_.find(server_); it != players_.end()) {
        player_ = it->second;
    }
    replaced_ = std::move(contents.replaced);
    for (LeaderboardFiles::QueuedRun& q : contents.outbox.runs) {
        // The 0 counts as saved, as these runs come from the disk. A start time is not stored in
        // the file, so a restored run has none and may go at once.
        runs_.push_back(
            {nextId_++, std::move(q.server), std::move(q.board), std::move(q.record), 0, std::nullopt});
    }
    sent_ = std::move(contents.outbox.sent);
    held_ = std::move(contents.outbox.held);
    refused_ = std::move(contents.outbox.refused);
}

// --- State -------------------------------------------------------------------------------

std::vector<LeaderboardOutbox::Queued>::iterator LeaderboardOutbox::find(std::uint64_t id) {
    // Handlers look a run up by id because runs_ can grow or shrink between a request and its
    // answer, which makes iterators and references stale.
    return std::find_if(runs_.begin(), runs_.end(), [id](const Queued& q) { return q.id == id; });
}

// Runs for other servers stay in runs_ and in the file, but are neither counted nor sent here.
std::size_t LeaderboardOutbox::queued() const {
    return static_cast<std::size_t>(
        std::count_if(runs_.begin(), runs_.end(), [&](const Queued& q) { return q.server == server_; }));
}

// Stands for the record's exact text: sent_, held_ and refused_ keep this short digest instead of
// the record.
std::string LeaderboardOutbox::digestOf(const std::string& record) {
    return MD5::MD5Sum(record);
}

// True from submit() on, so also while the run still waits; refuse() takes the digest out again.
bool LeaderboardOutbox::wasSentDigest(const std::string& board, const std::string& digest) const {
    return lastDigestIs(sent_, server_, board, digest);
}

bool LeaderboardOutbox::wasHeldDigest(const std::string& board, const std::string& digest) const {
    return lastDigestIs(held_, server_, board, digest);
}

std::optional<std::string> LeaderboardOutbox::refusalOf(const std::string& board,
                                                        const std::string& digest) const {
    const auto server = refused_.find(server_);
    if (server == refused_.end()) {
        return std::nullopt;
    }
    const auto it = server->second.find(board);
    if (it == server->second.end()) {
        return std::nullopt;
    }
    // Nothing means no refusal is remembered. A refusal stored without a reason gives an empty
    // text instead.
    for (const LeaderboardFiles::Refused& r : it->second) {
        if (r.digest == digest) {
            return r.reason;
        }
    }
    return std::nullopt;
}

void LeaderboardOutbox::saveOutbox() {
    LeaderboardFiles::Outbox snapshot;
    snapshot.runs.reserve(runs_.size());
    for (const Queued& q : runs_) {
        snapshot.runs.push_back({q.server, q.board, q.record});
    }
    snapshot.sent = sent_;
    snapshot.held = held_;
    snapshot.refused = refused_;
    const std::uint64_t number = files_.saveOutbox(std::move(snapshot));
    // A run newly queued waits for this write; the others are on disk already.
    for (Queued& q : runs_) {
        // A run keeps its first number, so newer writes do not hold it back. If A was saved by
        // write 4 and submitting B makes write 5, A keeps 4 and B gets 5. Without a folder the
        // number is 0 and stays so, which saved() takes as done.
        if (q.savedBy == 0 && number != 0) {
            q.savedBy = number;
        }
    }
}

void LeaderboardOutbox::savePlayers() {
    // startWrite() sends nothing in the player's name until this write has ended.
    playerSavedBy_ = files_.savePlayers(players_);
}

void LeaderboardOutbox::setName(const std::string& name) {
    // An empty name is ignored and the last wanted one stays.
    if (!name.empty()) {
        wantedName_ = name;
    }
}

void LeaderboardOutbox::serverSeen() {
    backoff_.succeeded();
    // min() only brings the next request forward: at 100, a wait until 130 ends now, while a time
    // of 90 stays.
    nextWriteAt_ = std::min(nextWriteAt_, now_);
}

// --- The queue ----------------------------------------------------------------------------

void LeaderboardOutbox::submit(const std::string& board, const std::string& record, SubmitDone done,
                               std::optional<double> notBefore) {
    Queued q;
    q.id = nextId_++;
    q.server = server_;
    q.board = board;
    q.record = record;
    q.notBefore = notBefore;
    runs_.push_back(q);
    // Noted before any answer, so the same record shows as sent while it is still queued.
    sent_[server_][board] = digestOf(record);
    forgetOldDays(sent_[server_]);
    forgetOldDays(held_[server_]);
    forgetOldDays(refused_[server_]);
    // On disk before it is sent: a crash after the send leaves it queued.
    saveOutbox();
    // Without a callback nothing is stored, and tell() passes the final outcome to the
    // laterOutcome hook.
    if (done) {
        waiting_[q.id] = std::move(done);
    }
    // The player's action: no pause left from earlier failures.
    nextWriteAt_ = now_;
}

void LeaderboardOutbox::update(double now) {
    // Kept even when nothing is sent: handlers and submit() run between updates and reckon from
    // this time.
    now_ = now;
    if (!server_.empty() && writing_ == Write::none && now_ >= nextWriteAt_) {
        startWrite();
    }
}

// The order matters: a player first, then its token on disk, its name, a ticket, and last a run.
// Each call starts one request at most, and what is left waits for a later update().
void LeaderboardOutbox::startWrite() {
    const auto mine = [&](const Queued& q) {
        return q.server == server_;
    };
    const auto first = std::find_if(runs_.begin(), runs_.end(), mine);
    const std::optional<std::string> ticket =
        hooks_.tickets != nullptr ? hooks_.tickets->nextToFetch(now_) : std::nullopt;
    if (!player_) {
        // A player is made for a run to send or a ticket to play on, never
        // for nothing.
        if (first != runs_.end() || (ticket && wantedName_ != refusedSignUpName_)) {
            signUp();
        }
        return;
    }
    // No run goes with a player whose token may still be lost.
    if (!files_.saved(playerSavedBy_)) {
        return;
    }
    // refusedName_ stops a refused name from being asked for again before every run; another
    // wanted name is tried once more.
    if (player_->name != wantedName_ && wantedName_ != refusedName_) {
        rename();
        return;
    }
    // The next run is played on it: before the runs waiting.
    if (ticket) {
        fetchTicket(*ticket);
        return;
    }
    const double steady = hooks_.steadySeconds ? hooks_.steadySeconds() : 0.0;
    // A run that is not due yet does not block those behind it: at 50, a first run set for 80 is
    // passed over for a second with no time set. Without a steady clock the set times are ignored.
    const auto due = std::find_if(runs_.begin(), runs_.end(), [&](const Queued& q) {
        return mine(q) && (!q.notBefore || !hooks_.steadySeconds || *q.notBefore <= steady);
    });
    if (due != runs_.end() && files_.saved(due->savedBy)) {
        sendRun(*due);
    }
}

// --- The player ----------------------------------------------------------------------------

void LeaderboardOutbox::signUp() {
    // Set before send(), so that an answer arriving inside the call can clear it without being
    // overwritten. The token is empty as there is no player yet.
    writing_ = Write::signUp;
    hooks_.send("POST", "/v1/players", bodyOf({{"name", wantedName_}}), {},
                [this](const Response& r) { onSignUp(r); });
}

void LeaderboardOutbox::onSignUp(const Response& r) {
    writing_ = Write::none;
    LeaderboardPlayer made;
    const Verdict v = LeaderboardAnswers::signUpOf(r, made);
    switch (v.kind) {
    case Verdict::Kind::done:
        // An answer without a name is taken to mean the wanted one; an empty name would differ
        // from wantedName_ and start a rename straight away.
        if (made.name.empty()) {
            made.name = wantedName_;
        }
        // The copy has to come first: the next line moves `made` away.
        player_ = made;
        players_[server_] = std::move(made);
        savePlayers();
        engine::log("Leaderboard: a player of this device is made on " + server_);
        backoff_.succeeded();
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::refused: {
        // The server will not make this player (the name, most likely): the
        // runs waiting for it cannot go; the player hears why.
        std::vector<std::uint64_t> ids;
        // refuse() erases from runs_ and calls back into the app, so the ids are gathered before
        // the first one is refused.
        for (const Queued& q : runs_) {
            if (q.server == server_) {
                ids.push_back(q.id);
            }
        }
        for (const std::uint64_t id : ids) {
            // false because the server judged the name and not the record: no refusal is
            // remembered against the run.
            refuse(id, v.reason, v.message, false);
        }
        // Not asked again for tickets alone until the name changes.
        refusedSignUpName_ = wantedName_;
        if (hooks_.tickets != nullptr) {
            hooks_.tickets->failedWanted(v.reason);
        }
        nextWriteAt_ = now_;
        return;
    }
    case Verdict::Kind::later:
    // Without a player there is no token to check, so this waits like any passing failure.
    case Verdict::Kind::checkPlayer:
        notNow(v);
        return;
    }
}

void LeaderboardOutbox::rename() {
    writing_ = Write::rename;
    // The name goes along with the request, as setName() may change wantedName_ before the answer.
    // If "Ann" was sent and "Bob" is wanted by then, player_ becomes Ann and the next startWrite()
    // asks for Bob.
    const std::string name = wantedName_;
    hooks_.send("PUT", "/v1/players/me", bodyOf({{"name", name}}), player_->token,
                [this, name](const Response& r) { onRename(r, name); });
}

void LeaderboardOutbox::onRename(const Response& r, const std::string& name) {
    writing_ = Write::none;
    const Verdict v = LeaderboardAnswers::renameOf(r);
    switch (v.kind) {
    case Verdict::Kind::done:
        if (player_) {
            player_->name = name;
            players_[server_] = *player_;
            savePlayers();
        }
        backoff_.succeeded();
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::refused:
        // The player keeps the old name and the runs go on under it.
        refusedName_ = name;
        engine::logWarning(
            fmt::format("Leaderboard: the server keeps the old name: {} ({})", v.message, v.reason));
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::checkPlayer:
        checkPlayer();
        return;
    case Verdict::Kind::later:
        // A run waits behind the new name: its sender hears it is queued.
        notNow(v);
        return;
    }
}

// A refused token alone does not cost the player its place: the server is asked first who the
// token belongs to. This goes out straight from the handler that got the refusal, which has
// already cleared writing_.
void LeaderboardOutbox::checkPlayer() {
    if (!player_) {
        nextWriteAt_ = now_;
        return;
    }
    writing_ = Write::checkPlayer;
    hooks_.send("GET", "/v1/players/me", {}, player_->token,
                [this](const Response& r) { onPlayerChecked(r); });
}

void LeaderboardOutbox::onPlayerChecked(const Response& r) {
    writing_ = Write::none;
    if (!player_) {
        nextWriteAt_ = now_;
        return;
    }
    switch (LeaderboardAnswers::playerOf(r, player_->id)) {
    case LeaderboardAnswers::Known::yes: {
        // The server knows the player: the 401 came from something in between.
        Verdict v;
        // Handled as a passing failure: player, token and queue are kept and the request is tried
        // again after a pause.
        v.reason = "unauthorized";
        v.message = "something between the game and the leaderboard refused the player's key";
        notNow(v);
        return;
    }
    case LeaderboardAnswers::Known::unknownPlayer: {
        // A new database, most likely. The old key goes aside, not away: an
        // operator can merge the two players.
        replaced_.push_back({server_, *player_, LeaderboardFiles::utcText(std::chrono::system_clock::now())});
        (void)files_.saveReplaced(replaced_);
        players_.erase(server_);
        player_.reset();
        // The runs are not touched: they stay queued and go out with the player made next.
        savePlayers();
        // Its tickets were the old player's.
        if (hooks_.tickets != nullptr) {
            hooks_.tickets->forgetAll();
        }
        engine::logWarning(
            fmt::format("Leaderboard: {} no longer knows this player; a new one is made with the "
                        "next send (the old one is kept in {})",
                        server_, LeaderboardFiles::kReplacedFile));
        if (hooks_.notice) {
            LeaderboardNotice n;
            n.kind = LeaderboardNotice::Kind::newPlayer;
            n.file = files_.path(LeaderboardFiles::kReplacedFile);
            hooks_.notice(n);
        }
        nextWriteAt_ = now_;
        return;
    }
    case LeaderboardAnswers::Known::cannotTell: {
        Verdict v;
        // No answer at all is told apart from one that settles nothing. Both keep the player, as
        // only a clear "unknown" may replace it.
        if (!r.answered()) {
            v.reason = "offline";
            v.message = r.error;
        } else {
            v.reason = fmt::format("http_{}", r.status);
            v.message = "the leaderboard did not say whether it knows the player";
        }
        v.retryAfter = LeaderboardAnswers::retryAfter(r);
        notNow(v);
        return;
    }
    }
}

// --- Runs ---------------------------------------------------------------------------------

void LeaderboardOutbox::sendRun(const Queued& run) {
    writing_ = Write::run;
    // Copied because `run` refers into runs_, which a submit() before the answer can reallocate.
    const std::uint64_t id = run.id;
    hooks_.send("POST", "/v1/runs", bodyOf({{"board", run.board}, {"record", run.record}}), player_->token,
                [this, id](const Response& r) { onRun(r, id); });
}

void LeaderboardOutbox::onRun(const Response& r, std::uint64_t id) {
    writing_ = Write::none;
    const auto it = find(id);
    if (it == runs_.end()) {
        nextWriteAt_ = now_;
        return;
    }
    Submission s;
    s.board = it->board;
    s.digest = digestOf(it->record);
    const Verdict v = LeaderboardAnswers::runOf(r, s);
    switch (v.kind) {
    case Verdict::Kind::done:
        if (s.outcome == Submission::Outcome::held) {
            // A held run leaves the queue like an accepted one, since the server has it; only its
            // digest stays, for wasHeldDigest().
            held_[it->server][it->board] = digestOf(it->record);
            engine::log(fmt::format("Leaderboard: a run for {} is held for review", it->board));
        }
        // Erased before saving so that the file no longer has it. `it` is stale from here on, and
        // tell() comes last because its callback may submit() again.
        runs_.erase(it);
        saveOutbox();
        backoff_.succeeded();
        nextWriteAt_ = now_;
        tell(id, s);
        return;
    case Verdict::Kind::refused:
        refuse(id, v.reason, v.message, true);
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::checkPlayer:
        // The run stays in runs_ and goes again once the player is settled.
        checkPlayer();
        return;
    case Verdict::Kind::later:
        notNow(v);
        return;
    }
}

void LeaderboardOutbox::fetchTicket(const std::string& board) {
    writing_ = Write::ticket;
    hooks_.send("POST", "/v1/tickets", bodyOf({{"board", board}}), player_->token,
                [this, board](const Response& r) { onTicket(r, board); });
}

void LeaderboardOutbox::onTicket(const Response& r, const std::string& board) {
    writing_ = Write::none;
    LeaderboardTicket ticket;
    const Verdict v = LeaderboardAnswers::ticketOf(r, board, ticket);
    switch (v.kind) {
    case Verdict::Kind::done:
        // hooks_.tickets is not tested for null here: startWrite() gets a board to fetch only from
        // it.
        hooks_.tickets->fetched(std::move(ticket));
        backoff_.succeeded();
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::refused:
        // The time is passed along with the refusal. Other requests go on at once, as a refused
        // ticket is no sign of a server in trouble.
        hooks_.tickets->refused(board, v.reason, now_);
        nextWriteAt_ = now_;
        return;
    case Verdict::Kind::checkPlayer:
        checkPlayer();
        return;
    case Verdict::Kind::later:
        notNow(v);
        return;
    }
}

void LeaderboardOutbox::notNow(const Verdict& v) {
    if (hooks_.tickets != nullptr) {
        hooks_.tickets->failedWanted(v.reason);
    }
    const double pause = backoff_.failed(v.retryAfter);
    // With now_ at 100 and a pause of 8, nothing goes out before 108 unless submit() or
    // serverSeen() cuts the wait short.
    nextWriteAt_ = now_ + pause;
    engine::log(fmt::format("Leaderboard: not sent yet ({}{}{}); trying again in {:.1f} s ({} waiting)",
                            v.reason, v.message.empty() ? "" : ": ", v.message, pause, queued()));
    Submission s;
    s.outcome = Submission::Outcome::queued;
    s.reason = v.reason;
    s.message = v.message;
    // tell() erases from waiting_ and its callback may add to it, so the ids are copied first and
    // each run is looked up afresh below.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, done] : waiting_) {
        ids.push_back(id);
    }
    for (const std::uint64_t id : ids) {
        const auto q = find(id);
        if (q != runs_.end() && q->server == server_) {
            s.board = q->board;
            s.digest = digestOf(q->record);
            // This uses up the callback: the caller hears "queued" once, and the final outcome
            // goes to laterOutcome.
            tell(id, s);
        }
    }
}

void LeaderboardOutbox::refuse(std::uint64_t id, const std::string& reason, const std::string& message,
                               bool judged) {
    const auto it = find(id);
    Submission s;
    s.outcome = Submission::Outcome::refused;
    s.reason = reason;
    s.message = message;
    if (it != runs_.end()) {
        s.board = it->board;
        s.digest = digestOf(it->record);
        // Not sent after all: the player may send it again.
        if (auto boards = sent_.find(it->server); boards != sent_.end()) {
            // Only this run's own digest is taken out. If a newer record for the same board was
            // submitted meanwhile, its digest stands here and has to stay.
            if (auto b = boards->second.find(it->board);
                b != boards->second.end() && b->second == digestOf(it->record)) {
                boards->second.erase(b);
            }
        }
        // What the server said of this very record, for the Scores screen.
        if (judged) {
            auto& list = refused_[it->server][it->board];
            const std::string digest = digestOf(it->record);
            // A record refused again moves to the end with its new reason, so a digest is in the
            // list once and the front is the oldest.
            std::erase_if(list, [&](const LeaderboardFiles::Refused& r) { return r.digest == digest; });
            list.push_back({digest, reason});
            if (list.size() > kRefusedKept) {
                list.erase(list.begin());
            }
        }
        // Everything needed from the run was copied into `s` above, since `it` is no longer valid
        // after this.
        runs_.erase(it);
        saveOutbox();
    }
    engine::logWarning(
        fmt::format("Leaderboard: a run for {} was refused: {} ({})", s.board, message, reason));
    tell(id, s);
}

void LeaderboardOutbox::tell(std::uint64_t id, const Submission& s) {
    const auto it = waiting_.find(id);
    if (it != waiting_.end()) {
        // Moved out and erased before the call: the callback may submit() another run, which
        // changes waiting_, and it must not be called twice.
        SubmitDone done = std::move(it->second);
        waiting_.erase(it);
        if (done) {
            done(s);
        }
        return;
    }
    // Nobody is waiting for this news, and repeating it after every failed try would only be
    // noise.
    if (s.outcome == Submission::Outcome::queued) {
        return;
    }
    // Reached when no callback is left: the run came from an earlier session, was submitted
    // without one, or its caller was already told it is queued.
    if (s.outcome == Submission::Outcome::accepted) {
        engine::log(
            fmt::format("Leaderboard: a waiting run for {} was accepted: #{} of {}", s.board, s.rank, s.of));
    }
    if (hooks_.laterOutcome) {
        hooks_.laterOutcome(s);
    }
}

} // namespace glintway
