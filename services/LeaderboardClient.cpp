#include "services/LeaderboardClient.hpp"

#include "engine/Log.hpp"
#include "services/DataFile.hpp"
#include "utils/MD5.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <utility>

namespace glintway {

namespace {

using nlohmann::json;
using Response = engine::HttpClient::Response;

constexpr const char* kPlayersFile = "player.json";
constexpr const char* kOutboxFile = "outbox.json";
constexpr int kFileVersion = 1;
// Daily boards remembered as sent, beyond which the oldest are forgotten.
constexpr std::size_t kSentDailyBoards = 8;
// A name or an id longer than this from a server is cut (the server's own
// rule is far shorter).
constexpr std::size_t kMaxShownBytes = 64;
constexpr std::size_t kMaxRecordText = 96 * 1024;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// 8-4-4-4-12 lower-case hexadecimal, as the server makes its ids.
bool isUuid(std::string_view s) {
    if (s.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isLowerHex(s[i])) {
            return false;
        }
    }
    return true;
}

bool isDate(std::string_view s) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
           std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c) || c == '-'; });
}

bool isBase64Url(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

// What a server sends to be shown: no control characters, not too long.
std::string shown(std::string s) {
    std::erase_if(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (s.size() > kMaxShownBytes) {
        std::size_t cut = kMaxShownBytes;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a character
        }
        s.resize(cut);
    }
    return s;
}

std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::int32_t intOf(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
}

// The body as a JSON object; nothing when it is not one.
std::optional<json> objectOf(const Response& r) {
    json j = json::parse(r.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    return j;
}

// Worth trying again: no answer, a timeout, too many requests, the server's trouble.
bool retryable(const Response& r) {
    return r.status == 0 || r.status == 408 || r.status == 429 || r.status >= 500;
}

LeaderboardClient::Failure failureOf(const Response& r) {
    LeaderboardClient::Failure f;
    f.status = r.status;
    if (!r.answered()) {
        f.kind = LeaderboardClient::Failure::Kind::offline;
        f.reason = "offline";
        f.message = r.error;
        return f;
    }
    if (const auto body = objectOf(r)) {
        f.reason = textOf(*body, "error");
        f.message = shown(textOf(*body, "message"));
    }
    if (r.status == 404) {
        f.kind = LeaderboardClient::Failure::Kind::notFound;
    } else if (retryable(r)) {
        f.kind = LeaderboardClient::Failure::Kind::busy;
    } else {
        f.kind = LeaderboardClient::Failure::Kind::refused;
    }
    if (f.reason.empty()) {
        f.reason = fmt::format("http_{}", r.status);
    }
    return f;
}

LeaderboardClient::Failure badAnswer(const std::string& what) {
    LeaderboardClient::Failure f;
    f.kind = LeaderboardClient::Failure::Kind::badAnswer;
    f.reason = "bad_answer";
    f.message = what;
    return f;
}

// A read's answer: the server's failure, a body that is no JSON object, or
// what `parse` makes of the body (it sets a failure when it cannot vouch for it).
template <class T, class Parse>
LeaderboardClient::Answer<T> answerOf(const Response& r, std::string_view what, Parse parse) {
    LeaderboardClient::Answer<T> a;
    if (r.status != 200) {
        a.failure = failureOf(r);
    } else if (const auto body = objectOf(r)) {
        parse(*body, a);
    } else {
        a.failure = badAnswer(fmt::format("{} is not JSON", what));
    }
    return a;
}

std::optional<LeaderboardClient::Entry> entryOf(const json& e) {
    if (!e.is_object()) {
        return std::nullopt;
    }
    LeaderboardClient::Entry out;
    out.rank = intOf(e, "rank");
    out.playerId = textOf(e, "player_id");
    out.name = shown(textOf(e, "name"));
    out.score = intOf(e, "score");
    out.runId = textOf(e, "run_id");
    out.time = shown(textOf(e, "time"));
    if (out.rank < 1 || !isUuid(out.runId) || (!out.playerId.empty() && !isUuid(out.playerId))) {
        return std::nullopt;
    }
    return out;
}

std::vector<LeaderboardClient::Entry> entriesOf(const json& body) {
    std::vector<LeaderboardClient::Entry> out;
    const auto it = body.find("entries");
    if (it == body.end() || !it->is_array()) {
        return out;
    }
    for (const json& e : *it) {
        if (auto entry = entryOf(e); entry && out.size() < 200) {
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

std::string bodyOf(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// --- Addresses -----------------------------------------------------------------

bool LeaderboardClient::checkUrl(std::string_view url, std::string& normal, std::string& why) {
    normal.clear();
    if (url.empty()) {
        return true;
    }
    const auto fail = [&](const char* what) {
        why = what;
        return false;
    };
    if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        return fail("must be printable ASCII without spaces");
    }
    std::string lower(url);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool secure = false;
    std::size_t at = 0;
    if (lower.starts_with("https://")) {
        secure = true;
        at = 8;
    } else if (lower.starts_with("http://")) {
        at = 7;
    } else {
        return fail("must be an https:// address (or http:// to this machine)");
    }
    const std::size_t hostEnd = lower.find_first_of("/?#", at);
    const std::string authority =
        lower.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
    std::string path = hostEnd == std::string::npos ? std::string() : std::string(url.substr(hostEnd));
    if (path.find_first_of("?#") != std::string::npos) {
        return fail("must have no query or fragment");
    }
    if (authority.find('@') != std::string::npos) {
        return fail("must carry no user name or password");
    }
    std::string host = authority;
    std::string port;
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            return fail("has an unclosed [ in its host");
        }
        host = authority.substr(0, close + 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') {
                return fail("has something after its host");
            }
            port = rest.substr(1);
        }
        const std::string inner = host.substr(1, host.size() - 2);
        if (inner.empty() || !std::all_of(inner.begin(), inner.end(),
                                          [](char c) { return isLowerHex(c) || c == ':' || c == '.'; })) {
            return fail("has a bad address in [ ]");
        }
    } else if (const auto colon = authority.find(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        return fail("has no host");
    }
    if (!host.starts_with("[") && !std::all_of(host.begin(), host.end(), [](char c) {
            return isDigit(c) || (c >= 'a' && c <= 'z') || c == '.' || c == '-';
        })) {
        return fail("has a bad host name");
    }
    if (authority.find(':') != std::string::npos && !host.starts_with("[") && port.empty()) {
        return fail("has an empty port");
    }
    if (!port.empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return fail("has a bad port");
        }
    }
    if (!secure) {
        // Plain http only where nobody else listens: this machine.
        bool loopback = host == "localhost" || host == "[::1]";
        if (host.starts_with("127.")) {
            int parts = 0;
            bool good = true;
            std::string_view rest(host);
            while (good && !rest.empty()) {
                const auto dot = rest.find('.');
                const std::string_view part = rest.substr(0, dot);
                int value = -1;
                const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
                good = !part.empty() && ec == std::errc() && end == part.data() + part.size() && value <= 255;
                ++parts;
                rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
                if (dot != std::string_view::npos && rest.empty()) {
                    good = false;
                }
            }
            loopback = good && parts == 4;
        }
        if (!loopback) {
            return fail("must be https:// (plain http:// only to 127.0.0.1, localhost or [::1])");
        }
    }
    while (path.ends_with('/')) {
        path.pop_back();
    }
    normal = (secure ? "https://" : "http://") + authority + path;
    return true;
}

bool LeaderboardClient::isBoardName(std::string_view board) {
    return board == "colours" || board == "shapes" ||
           (board.starts_with("daily-") && isDate(board.substr(6)));
}

// --- Life ----------------------------------------------------------------------------

LeaderboardClient::LeaderboardClient(std::shared_ptr<engine::HttpClient> http, Options options)
    : http_(std::move(http)), options_(std::move(options)), jitter_(std::random_device{}()) {
    std::string normal;
    std::string why;
    if (!checkUrl(options_.url, normal, why)) {
        engine::logWarning(fmt::format("Leaderboard: the address {}; the scores stay on this device", why));
        normal.clear();
    }
    options_.url = normal;
    loadFiles();
    if (const auto it = players_.find(options_.url); it != players_.end()) {
        player_ = it->second;
    }
}

LeaderboardClient::~LeaderboardClient() {
    *alive_ = false;
}

std::string LeaderboardClient::folderFile(const char* name) const {
    return (std::filesystem::path(options_.folder) / "leaderboard" / name).string();
}

void LeaderboardClient::loadFiles() {
    if (options_.folder.empty()) {
        return;
    }
    // A damaged file is set aside: the player starts anew rather than not at all.
    const auto readJson = [](const std::string& path) -> std::optional<json> {
        const std::optional<std::string> text = DataFile::read(path);
        if (!text) {
            return std::nullopt;
        }
        json j = json::parse(*text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || intOf(j, "version") != kFileVersion) {
            engine::logWarning("Leaderboard: " + path + " is damaged; it is set aside");
            DataFile::setAside(path);
            return std::nullopt;
        }
        return j;
    };
    if (const auto players = readJson(folderFile(kPlayersFile))) {
        if (const auto it = players->find("servers"); it != players->end() && it->is_object()) {
            for (const auto& [server, p] : it->items()) {
                Player player{textOf(p, "player_id"), textOf(p, "token"), textOf(p, "name")};
                if (isUuid(player.id) && !player.token.empty()) {
                    players_[server] = std::move(player);
                }
            }
        }
    }
    if (const auto outbox = readJson(folderFile(kOutboxFile))) {
        if (const auto it = outbox->find("runs"); it != outbox->end() && it->is_array()) {
            for (const json& r : *it) {
                Queued q;
                q.id = nextId_++;
                q.server = textOf(r, "server");
                q.board = textOf(r, "board");
                q.record = textOf(r, "record");
                if (!q.server.empty() && isBoardName(q.board) && isBase64Url(q.record)) {
                    outbox_.push_back(std::move(q));
                }
            }
        }
        if (const auto it = outbox->find("sent"); it != outbox->end() && it->is_object()) {
            for (const auto& [server, boards] : it->items()) {
                if (!boards.is_object()) {
                    continue;
                }
                for (const auto& [board, digest] : boards.items()) {
                    if (digest.is_string()) {
                        sent_[server][board] = digest.get<std::string>();
                    }
                }
            }
        }
    }
}

void LeaderboardClient::savePlayers() {
    if (options_.folder.empty()) {
        return;
    }
    json servers = json::object();
    for (const auto& [server, p] : players_) {
        servers[server] = {{"player_id", p.id}, {"token", p.token}, {"name", p.name}};
    }
    std::string error;
    // The token is the player's key: readable by the player alone.
    if (!DataFile::write(folderFile(kPlayersFile), bodyOf({{"version", kFileVersion}, {"servers", servers}}),
                         0600, error)) {
        engine::logWarning("Leaderboard: the player was not saved: " + error);
    }
}

void LeaderboardClient::saveOutbox() {
    if (options_.folder.empty()) {
        return;
    }
    json runs = json::array();
    for (const Queued& q : outbox_) {
        runs.push_back({{"server", q.server}, {"board", q.board}, {"record", q.record}});
    }
    json sent = json::object();
    for (const auto& [server, boards] : sent_) {
        sent[server] = boards;
    }
    std::string error;
    if (!DataFile::write(folderFile(kOutboxFile),
                         bodyOf({{"version", kFileVersion}, {"runs", runs}, {"sent", sent}}), 0600, error)) {
        engine::logWarning("Leaderboard: the outbox was not saved: " + error);
    }
}

// --- The step ---------------------------------------------------------------------

void LeaderboardClient::update(double now) {
    now_ = now;
    if (http_) {
        http_->deliver();
    }
    std::vector<std::function<void()>> calls;
    calls.swap(later_);
    for (auto& call : calls) {
        call();
    }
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
        get(r.path, r.attemptsLeft, r.handler);
    }
    if (enabled() && writing_ == Write::none && now_ >= nextWriteAt_) {
        startWrite();
    }
}

void LeaderboardClient::later(std::function<void()> call) {
    later_.push_back(std::move(call));
}

void LeaderboardClient::request(const std::string& method, const std::string& path, const std::string& body,
                                bool authorised, Handler handler) {
    engine::HttpClient::Request r;
    r.method = method;
    r.url = options_.url + path;
    r.body = body;
    r.timeoutSeconds = options_.timeoutSeconds;
    r.connectTimeoutSeconds = options_.connectTimeoutSeconds;
    r.headers.emplace_back("Accept", "application/json");
    if (!body.empty()) {
        r.headers.emplace_back("Content-Type", "application/json");
    }
    if (authorised && player_) {
        r.headers.emplace_back("Authorization", "Bearer " + player_->token);
    }
    std::weak_ptr<bool> alive = alive_;
    http_->send(std::move(r), [alive, handler = std::move(handler)](const Response& response) {
        if (const auto a = alive.lock(); a && *a) {
            handler(response);
        }
    });
}

// --- Writes: the player, renames and the outbox ---------------------------------------

void LeaderboardClient::setName(const std::string& name) {
    if (name.empty() || name == wantedName_) {
        return;
    }
    wantedName_ = name;
}

std::vector<LeaderboardClient::Queued>::iterator LeaderboardClient::firstQueued() {
    return std::find_if(outbox_.begin(), outbox_.end(),
                        [&](const Queued& q) { return q.server == options_.url; });
}

std::size_t LeaderboardClient::queued() const {
    return static_cast<std::size_t>(std::count_if(outbox_.begin(), outbox_.end(),
                                                  [&](const Queued& q) { return q.server == options_.url; }));
}

std::string LeaderboardClient::digestOf(const std::string& record) {
    return MD5::MD5Sum(record);
}

bool LeaderboardClient::wasSent(const std::string& board, const std::string& record) const {
    return wasSentDigest(board, digestOf(record));
}

bool LeaderboardClient::wasSentDigest(const std::string& board, const std::string& digest) const {
    const auto server = sent_.find(options_.url);
    if (server == sent_.end()) {
        return false;
    }
    const auto it = server->second.find(board);
    return it != server->second.end() && it->second == digest;
}

void LeaderboardClient::submit(const std::string& board, const std::string& record, SubmitDone done) {
    Submission refusedNow;
    refusedNow.outcome = Submission::Outcome::refused;
    refusedNow.board = board;
    if (!enabled()) {
        refusedNow.reason = "local_only";
        refusedNow.message = "no leaderboard is set";
    } else if (!isBoardName(board)) {
        refusedNow.reason = "wrong_board";
        refusedNow.message = "no such board";
    } else if (!isBase64Url(record) || record.size() > kMaxRecordText) {
        refusedNow.reason = "bad_record";
        refusedNow.message = "the record is not a run record's text";
    }
    if (!refusedNow.reason.empty()) {
        later([done = std::move(done), refusedNow] {
            if (done) {
                done(refusedNow);
            }
        });
        return;
    }
    Queued q;
    q.id = nextId_++;
    q.server = options_.url;
    q.board = board;
    q.record = record;
    outbox_.push_back(q);
    auto& boards = sent_[options_.url];
    boards[board] = MD5::MD5Sum(record);
    // Only the last few days' boards are worth remembering.
    std::vector<std::string> days;
    for (const auto& [name, digest] : boards) {
        if (name.starts_with("daily-")) {
            days.push_back(name);
        }
    }
    for (std::size_t i = 0; i + kSentDailyBoards < days.size(); ++i) {
        boards.erase(days[i]); // sorted: the oldest first
    }
    // On disk before it is sent: a crash now leaves it queued.
    saveOutbox();
    if (done) {
        waiting_[q.id] = std::move(done);
    }
    // The player's action: no pause left from earlier failures.
    nextWriteAt_ = now_;
}

void LeaderboardClient::startWrite() {
    const auto run = firstQueued();
    const bool haveRun = run != outbox_.end();
    if (!player_) {
        // A player is made for a run to send, never for nothing.
        if (haveRun) {
            signUp();
        }
        return;
    }
    if (player_->name != wantedName_ && wantedName_ != refusedName_) {
        rename();
        return;
    }
    if (haveRun) {
        sendRun(*run);
    }
}

void LeaderboardClient::signUp() {
    writing_ = Write::signUp;
    request("POST", "/v1/players", bodyOf({{"name", wantedName_}}), false,
            [this](const Response& r) { onSignUp(r); });
}

void LeaderboardClient::onSignUp(const Response& r) {
    writing_ = Write::none;
    if (r.status == 200 || r.status == 201) {
        const auto body = objectOf(r);
        Player p;
        if (body) {
            p.id = textOf(*body, "player_id");
            p.token = textOf(*body, "token");
            p.name = textOf(*body, "name");
        }
        if (!isUuid(p.id) || p.token.empty() || p.token.size() > 512) {
            engine::logWarning("Leaderboard: the server's answer to a new player is not understood");
            backOff(r);
            Response busy = r;
            busy.status = 503;
            tellQueued(busy);
            return;
        }
        if (p.name.empty()) {
            p.name = wantedName_;
        }
        player_ = p;
        players_[options_.url] = std::move(p);
        savePlayers();
        engine::log("Leaderboard: a player of this device is made on " + options_.url);
        writeFailures_ = 0;
        nextWriteAt_ = now_;
        return;
    }
    if (retryable(r)) {
        backOff(r);
        tellQueued(r);
        return;
    }
    // The server will not make this player (the name, most likely): the runs
    // waiting for it cannot go; the player hears why.
    const Failure f = failureOf(r);
    std::vector<std::uint64_t> ids;
    for (const Queued& q : outbox_) {
        if (q.server == options_.url) {
            ids.push_back(q.id);
        }
    }
    for (const std::uint64_t id : ids) {
        refuse(id, f.reason, f.message);
    }
}

void LeaderboardClient::rename() {
    writing_ = Write::rename;
    const std::string name = wantedName_;
    request("PUT", "/v1/players/me", bodyOf({{"name", name}}), true,
            [this, name](const Response& r) { onRename(r, name); });
}

void LeaderboardClient::onRename(const Response& r, const std::string& name) {
    writing_ = Write::none;
    if (r.status == 200 && player_) {
        player_->name = name;
        players_[options_.url] = *player_;
        savePlayers();
        writeFailures_ = 0;
        nextWriteAt_ = now_;
        return;
    }
    if (r.status == 401) {
        // The server no longer knows this player (a new database): a new one
        // is made with the next run sent, under the current name.
        engine::logWarning("Leaderboard: the server no longer knows this player");
        player_.reset();
        players_.erase(options_.url);
        savePlayers();
        nextWriteAt_ = now_;
        return;
    }
    if (retryable(r)) {
        backOff(r);
        // A run waits behind the new name: its sender hears it is queued.
        tellQueued(r);
        return;
    }
    const Failure f = failureOf(r);
    refusedName_ = name;
    engine::logWarning(
        fmt::format("Leaderboard: the server keeps the old name: {} ({})", f.message, f.reason));
    nextWriteAt_ = now_;
}

void LeaderboardClient::sendRun(const Queued& run) {
    writing_ = Write::run;
    const std::uint64_t id = run.id;
    request("POST", "/v1/runs", bodyOf({{"board", run.board}, {"record", run.record}}), true,
            [this, id](const Response& r) { onRun(r, id); });
}

void LeaderboardClient::onRun(const Response& r, std::uint64_t id) {
    writing_ = Write::none;
    const auto it =
        std::find_if(outbox_.begin(), outbox_.end(), [id](const Queued& q) { return q.id == id; });
    if (it == outbox_.end()) {
        nextWriteAt_ = now_;
        return;
    }
    if (r.status == 200) {
        Submission s;
        s.outcome = Submission::Outcome::accepted;
        s.board = it->board;
        if (const auto body = objectOf(r)) {
            s.score = intOf(*body, "score");
            s.rank = intOf(*body, "rank");
            s.of = intOf(*body, "of");
            s.best = intOf(*body, "best");
            s.newBest = flagOf(*body, "new_best");
            s.repeated = flagOf(*body, "repeated");
            s.runId = textOf(*body, "run_id");
        }
        outbox_.erase(it);
        saveOutbox();
        writeFailures_ = 0;
        nextWriteAt_ = now_;
        tell(id, s);
        return;
    }
    if (r.status == 401) {
        it->unauthorized += 1;
        player_.reset();
        players_.erase(options_.url);
        savePlayers();
        if (it->unauthorized >= 2) {
            refuse(id, "unauthorized", "the server does not take this player");
        }
        nextWriteAt_ = now_;
        return;
    }
    if (retryable(r)) {
        backOff(r);
        tellQueued(r);
        return;
    }
    const Failure f = failureOf(r);
    refuse(id, f.reason, f.message);
    nextWriteAt_ = now_;
}

void LeaderboardClient::backOff(const Response& r) {
    ++writeFailures_;
    double pause = options_.firstRetrySeconds * std::pow(2.0, std::min(writeFailures_ - 1, 20));
    pause = std::min(pause, options_.maxRetrySeconds);
    // Spread out, so many games that lost the server do not come back at once.
    pause *= std::uniform_real_distribution<double>(0.8, 1.2)(jitter_);
    if (const auto retryAfter = r.header("retry-after")) {
        double seconds = 0.0;
        const auto [end, ec] =
            std::from_chars(retryAfter->data(), retryAfter->data() + retryAfter->size(), seconds);
        if (ec == std::errc() && seconds > pause) {
            pause = std::min(seconds, options_.maxRetrySeconds);
        }
    }
    nextWriteAt_ = now_ + pause;
    engine::log(fmt::format("Leaderboard: {}; trying again in {:.0f} s ({} waiting)",
                            r.answered() ? fmt::format("the server answered {}", r.status) : r.error, pause,
                            queued()));
}

void LeaderboardClient::tellQueued(const Response& r) {
    Submission s;
    s.outcome = Submission::Outcome::queued;
    s.reason = !r.answered() ? "offline" : r.status == 429 ? "rate_limited" : "busy";
    s.message = !r.answered() ? r.error : failureOf(r).message;
    std::vector<std::uint64_t> ids;
    for (const auto& [id, done] : waiting_) {
        ids.push_back(id);
    }
    for (const std::uint64_t id : ids) {
        const auto q =
            std::find_if(outbox_.begin(), outbox_.end(), [id](const Queued& x) { return x.id == id; });
        if (q != outbox_.end() && q->server == options_.url) {
            s.board = q->board;
            tell(id, s);
        }
    }
}

void LeaderboardClient::refuse(std::uint64_t id, const std::string& reason, const std::string& message) {
    const auto it =
        std::find_if(outbox_.begin(), outbox_.end(), [id](const Queued& q) { return q.id == id; });
    Submission s;
    s.outcome = Submission::Outcome::refused;
    s.reason = reason;
    s.message = message;
    if (it != outbox_.end()) {
        s.board = it->board;
        // Not sent after all: the player may send it again.
        if (auto boards = sent_.find(it->server); boards != sent_.end()) {
            if (auto b = boards->second.find(it->board);
                b != boards->second.end() && b->second == MD5::MD5Sum(it->record)) {
                boards->second.erase(b);
            }
        }
        outbox_.erase(it);
        saveOutbox();
    }
    engine::logWarning(
        fmt::format("Leaderboard: a run for {} was refused: {} ({})", s.board, message, reason));
    tell(id, s);
}

void LeaderboardClient::tell(std::uint64_t id, const Submission& s) {
    const auto it = waiting_.find(id);
    if (it != waiting_.end()) {
        SubmitDone done = std::move(it->second);
        waiting_.erase(it);
        if (done) {
            done(s);
        }
        return;
    }
    if (s.outcome == Submission::Outcome::queued) {
        return;
    }
    if (s.outcome == Submission::Outcome::accepted) {
        engine::log(
            fmt::format("Leaderboard: a waiting run for {} was accepted: #{} of {}", s.board, s.rank, s.of));
    }
    if (onLaterOutcome) {
        onLaterOutcome(s);
    }
}

// --- Reads ---------------------------------------------------------------------------

void LeaderboardClient::get(const std::string& path, int attemptsLeft, const Handler& handler) {
    request("GET", path, {}, false, [this, path, attemptsLeft, handler](const Response& r) {
        if (retryable(r) && attemptsLeft > 1) {
            const int tried = options_.readAttempts - attemptsLeft + 1;
            double pause = options_.readRetrySeconds * std::pow(3.0, tried - 1);
            if (const auto retryAfter = r.header("retry-after")) {
                double seconds = 0.0;
                const auto [end, ec] =
                    std::from_chars(retryAfter->data(), retryAfter->data() + retryAfter->size(), seconds);
                if (ec == std::errc()) {
                    pause = std::max(pause, std::min(seconds, 10.0));
                }
            }
            retries_.push_back({now_ + pause, path, attemptsLeft - 1, handler});
            return;
        }
        if (r.answered() && r.status < 500) {
            // The server is there: whatever waits to be sent may go now.
            writeFailures_ = 0;
            nextWriteAt_ = std::min(nextWriteAt_, now_);
        }
        handler(r);
    });
}

void LeaderboardClient::board(const std::string& board, std::int32_t limit, std::int32_t offset,
                              std::function<void(const Answer<Board>&)> done) {
    if (!enabled() || !isBoardName(board)) {
        answerLater(std::move(done), enabled() ? Failure::Kind::refused : Failure::Kind::localOnly,
                    enabled() ? "wrong_board" : "local_only");
        return;
    }
    const std::string path = fmt::format("/v1/boards/{}?limit={}&offset={}", board, std::clamp(limit, 1, 100),
                                         std::max(offset, 0));
    get(path, options_.readAttempts, [done = std::move(done)](const Response& r) {
        done(answerOf<Board>(r, "the board", [](const json& body, Answer<Board>& a) {
            Board b;
            b.board = textOf(body, "board");
            b.of = intOf(body, "of");
            b.offset = intOf(body, "offset");
            b.entries = entriesOf(body);
            a.value = std::move(b);
        }));
    });
}

void LeaderboardClient::around(const std::string& board, std::int32_t n,
                               std::function<void(const Answer<Around>&)> done) {
    if (!enabled() || !isBoardName(board) || !player_) {
        answerLater(std::move(done), !enabled() ? Failure::Kind::localOnly : Failure::Kind::notFound,
                    !enabled() ? "local_only" : "not_found");
        return;
    }
    const std::string path =
        fmt::format("/v1/boards/{}/around/{}?n={}", board, player_->id, std::clamp(n, 0, 50));
    get(path, options_.readAttempts, [done = std::move(done)](const Response& r) {
        done(answerOf<Around>(r, "the place", [](const json& body, Answer<Around>& a) {
            Around b;
            b.board = textOf(body, "board");
            b.of = intOf(body, "of");
            b.rank = intOf(body, "rank");
            b.entries = entriesOf(body);
            a.value = std::move(b);
        }));
    });
}

void LeaderboardClient::daily(std::function<void(const Answer<Daily>&)> done) {
    if (!enabled()) {
        answerLater(std::move(done), Failure::Kind::localOnly, "local_only");
        return;
    }
    get("/v1/daily", options_.readAttempts, [done = std::move(done)](const Response& r) {
        done(answerOf<Daily>(r, "the daily run", [](const json& body, Answer<Daily>& a) {
            Daily d;
            d.date = textOf(body, "date");
            d.board = textOf(body, "board");
            d.mode = textOf(body, "mode");
            d.endsAt = shown(textOf(body, "ends_at"));
            const std::string seed = textOf(body, "seed");
            const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), d.seed);
            if (!isDate(d.date) || d.board != "daily-" + d.date || ec != std::errc() ||
                end != seed.data() + seed.size() || seed.empty()) {
                a.failure = badAnswer("the daily run's date, board or seed is not understood");
            } else {
                a.value = std::move(d);
            }
        }));
    });
}

void LeaderboardClient::run(const std::string& runId, std::function<void(const Answer<Run>&)> done) {
    if (!enabled() || !isUuid(runId)) {
        answerLater(std::move(done), enabled() ? Failure::Kind::notFound : Failure::Kind::localOnly,
                    enabled() ? "bad_request" : "local_only");
        return;
    }
    get("/v1/runs/" + runId, options_.readAttempts, [done = std::move(done)](const Response& r) {
        done(answerOf<Run>(r, "the run", [](const json& body, Answer<Run>& a) {
            Run run;
            run.runId = textOf(body, "run_id");
            run.board = textOf(body, "board");
            run.playerId = textOf(body, "player_id");
            run.name = shown(textOf(body, "name"));
            run.score = intOf(body, "score");
            run.steps = static_cast<std::uint32_t>(std::max(0, intOf(body, "steps")));
            run.record = textOf(body, "record");
            if (!isBase64Url(run.record) || run.record.size() > kMaxRecordText) {
                a.failure = badAnswer("the run's record is not a run record's text");
            } else {
                a.value = std::move(run);
            }
        }));
    });
}

} // namespace glintway
