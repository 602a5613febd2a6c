#include "server/Api.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "server/ApiRequest.hpp"
#include "server/Crypto.hpp"
#include "server/PlayerName.hpp"
#include "server/ServerLog.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace glintway::server {

namespace {

using nlohmann::json;
using std::chrono::system_clock;

std::string isoTime(std::int64_t ms) {
    const auto t = system_clock::time_point(std::chrono::milliseconds(ms));
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(t));
}

std::int64_t toMs(system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::string dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

Api::Reply jsonReply(int status, const json& body) {
    Api::Reply r;
    r.status = status;
    r.body = dump(body);
    return r;
}

template <class T>
T take(std::variant<T, ApiError>&& parsed) {
    if (auto* e = std::get_if<ApiError>(&parsed)) {
        throw *e;
    }
    return std::move(std::get<T>(parsed));
}

std::optional<std::string_view> param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) {
        return std::nullopt;
    }
    // httplib returns a copy-free reference into its multimap.
    const auto it = req.params.find(name);
    return std::string_view(it->second);
}

json entryJson(const Store::Entry& e) {
    return json{{"rank", e.rank},   {"player_id", e.playerId}, {"name", e.name},
                {"score", e.score}, {"run_id", e.runId},       {"time", isoTime(e.achievedMs)}};
}

ApiError recordError(const Error& e) {
    if (e.code == RunRecord::reasonName(RunRecord::Reason::tooLarge)) {
        return ApiError(413, "too_large", e.message);
    }
    if (e.code == RunRecord::reasonName(RunRecord::Reason::unknownVersion)) {
        return ApiError(422, "unknown_version", e.message);
    }
    return ApiError(400, "bad_record", fmt::format("{}: {}", e.code, e.message));
}

} // namespace

Api::Api(Store& store, VerifierPool& verifier, Metrics& metrics, const DailySeed& daily,
         const ServerOptions& options)
    : store_(store), metrics_(metrics), daily_(daily), options_(options), perAddress_(options.perAddress),
      perToken_(options.perToken), signups_(options.signups), clock_([] { return system_clock::now(); }),
      trust_(store, verifier, metrics, daily, options) /* run tickets, review (RunTrust) */ {}

void Api::mount(httplib::Server& server) {
    server.set_payload_max_length(ApiRequest::kMaxBodyBytes);

    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const auto origin = req.get_header_value("Origin");
        if (!origin.empty() && std::find(options_.corsOrigins.begin(), options_.corsOrigins.end(), origin) !=
                                   options_.corsOrigins.end()) {
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Access-Control-Expose-Headers", "Retry-After");
        }
        res.set_header("Vary", "Origin");
        if (req.method == "OPTIONS") {
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            res.status = 204;
            metrics_.countRequest("options", 204, 0.0);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Health probes come from the load balancer, often one address.
        if (req.path != "/healthz") {
            const double wait = perAddress_.take(clientAddress(req));
            if (wait > 0) {
                send(refusal(ApiError(429, "rate_limited", "too many requests from this address",
                                      static_cast<int>(std::ceil(wait)))),
                     res);
                metrics_.countRequest("rate_limited", 429, 0.0);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // What httplib refuses by itself (unknown route, body too large, bad
    // request line) gets the same JSON shape as everything else.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const int status = res.status;
            const char* reason = status == 404   ? "not_found"
                                 : status == 413 ? "too_large"
                                 : status == 414 ? "too_large"
                                 : status == 405 ? "not_found"
                                 : status >= 500 ? "internal"
                                                 : "bad_request";
            send(refusal(ApiError(status, reason,
                                  status == 404 ? "no such endpoint"
                                                : fmt::format("the request was refused (HTTP {})", status))),
                 res);
            metrics_.countRequest("other", status, 0.0);
            return httplib::Server::HandlerResponse::Handled;
        }));

    route(server, "POST", "/v1/players", "players", &Api::createPlayer);
    route(server, "GET", "/v1/players/me", "player_me", &Api::me);
    route(server, "PUT", "/v1/players/me", "players_me", &Api::renamePlayer);
    route(server, "POST", "/v1/runs", "runs", &Api::submitRun);
    route(server, "POST", "/v1/tickets", "tickets", &Api::tickets); // run tickets (RunTrust)
    route(server, "GET", "/v1/runs/([^/]+)", "run", &Api::run);
    route(server, "GET", "/v1/boards/([^/]+)", "board", &Api::board);
    route(server, "GET", "/v1/boards/([^/]+)/around/([^/]+)", "around", &Api::around);
    route(server, "GET", "/v1/daily", "daily", &Api::daily);
    route(server, "GET", "/healthz", "healthz", &Api::health);
    route(server, "GET", "/metrics", "metrics", &Api::metrics);
}

void Api::route(httplib::Server& server, const char* method, const char* pattern, const char* label,
                Handler handler) {
    auto wrapped = [this, label, handler](const httplib::Request& req, httplib::Response& res) {
        const auto start = std::chrono::steady_clock::now();
        Reply reply;
        try {
            reply = (this->*handler)(req);
        } catch (const ApiError& e) {
            reply = refusal(e);
        } catch (const Store::Error& e) {
            ServerLog::error(fmt::format("{} {}: {}", req.method, label, e.what()));
            reply = refusal(ApiError(503, "unavailable", "the database did not answer; try again", 1));
        } catch (const std::exception& e) {
            ServerLog::error(fmt::format("{} {}: {}", req.method, label, e.what()));
            reply = refusal(ApiError(500, "internal", "the server failed on this request"));
        }
        send(reply, res);
        metrics_.countRequest(
            label, reply.status,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    const std::string m = method;
    if (m == "GET") {
        server.Get(pattern, wrapped);
    } else if (m == "POST") {
        server.Post(pattern, wrapped);
    } else if (m == "PUT") {
        server.Put(pattern, wrapped);
    }
}

void Api::send(const Reply& reply, httplib::Response& res) const {
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) {
        res.set_header(k, v);
    }
    res.set_content(reply.body, reply.contentType);
}

Api::Reply Api::refusal(const ApiError& error) {
    metrics_.countRejection(error.reason());
    Reply r;
    r.status = error.status();
    r.body = error.json();
    if (error.retryAfter()) {
        r.headers.emplace_back("Retry-After", std::to_string(*error.retryAfter()));
    }
    if (error.status() == 401) {
        r.headers.emplace_back("WWW-Authenticate", "Bearer");
    }
    return r;
}

std::string Api::clientAddress(const httplib::Request& req) const {
    if (options_.trustProxy) {
        // The proxy appends the address it saw; anything before it came from the client.
        const auto forwarded = req.get_header_value("X-Forwarded-For");
        if (!forwarded.empty()) {
            auto last =
                forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
            last.erase(0, last.find_first_not_of(' '));
            last.erase(last.find_last_not_of(' ') + 1);
            if (!last.empty()) {
                return last;
            }
        }
    }
    return req.remote_addr;
}

void Api::spend(RateLimiter& limiter, const std::string& key) {
    const double wait = limiter.take(key);
    if (wait > 0) {
        throw ApiError(429, "rate_limited", "too many requests; wait a little",
                       std::max(1, static_cast<int>(std::ceil(wait))));
    }
}

Store::Player Api::authenticate(const httplib::Request& req) {
    const auto token = ApiRequest::bearerToken(req.get_header_value("Authorization"));
    if (!token) {
        throw ApiError(401, "unauthorized", "an Authorization: Bearer token from POST /v1/players is needed");
    }
    const std::string hash = Crypto::sha256Hex(*token);
    auto player = store_.playerByTokenHash(hash);
    if (!player) {
        throw ApiError(401, "unauthorized", "this token belongs to no player");
    }
    spend(perToken_, hash);
    return *player;
}

Api::Reply Api::createPlayer(const httplib::Request& req) {
    spend(signups_, clientAddress(req));
    const std::string name = take(ApiRequest::name(req.body));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string id = Crypto::randomId();
        const std::string token = Crypto::randomToken();
        if (store_.createPlayer(id, name, Crypto::sha256Hex(token), toMs(clock_()))) {
            auto reply = jsonReply(201, json{{"player_id", id}, {"token", token}, {"name", name}});
            reply.headers.emplace_back("Cache-Control", "no-store");
            return reply;
        }
    }
    throw std::runtime_error("three random player ids were taken");
}

// Whether the token is of a player: a client that got a 401 asks this before
// it gives up a player, and only "unknown_player" makes it do so (a proxy's
// 401 says nothing of the kind).
Api::Reply Api::me(const httplib::Request& req) {
    const auto token = ApiRequest::bearerToken(req.get_header_value("Authorization"));
    if (!token) {
        throw ApiError(401, "unauthorized", "an Authorization: Bearer token from POST /v1/players is needed");
    }
    const auto player = store_.playerByTokenHash(Crypto::sha256Hex(*token));
    if (!player) {
        throw ApiError(401, "unknown_player", "this token belongs to no player of this server");
    }
    return jsonReply(200, json{{"player_id", player->id}, {"name", player->name}});
}

Api::Reply Api::renamePlayer(const httplib::Request& req) {
    const auto player = authenticate(req);
    const std::string name = take(ApiRequest::name(req.body));
    if (!store_.renamePlayer(player.id, name)) {
        throw ApiError(404, "not_found", "no such player");
    }
    return jsonReply(200, json{{"player_id", player.id}, {"name", name}});
}

Api::Reply Api::submitRun(const httplib::Request& req) {
    const auto player = authenticate(req);
    const auto submission = take(ApiRequest::submission(req.body));
    const auto board = BoardName::parse(submission.board);
    if (!board) {
        throw ApiError(422, "wrong_board", "boards are colours, shapes and daily-YYYY-MM-DD");
    }
    Result<RunRecord> decoded = RunRecord::fromText(submission.record);
    if (!decoded) {
        throw recordError(decoded.error());
    }
    const RunRecord record = std::move(decoded).value();
    if (record.mode != board->mode()) {
        throw ApiError(422, "wrong_board",
                       fmt::format("a {} run cannot go on the board {}", RunRecord::modeName(record.mode),
                                   board->text()));
    }
    const auto now = clock_();
    if (board->kind() == BoardName::Kind::daily) {
        if (!board->takesRunsAt(now)) {
            throw ApiError(
                422, "wrong_board",
                fmt::format("{} takes no runs now (today is {})", board->text(), BoardName::dateOf(now)));
        }
        if (record.seed != daily_.seedOf(board->date())) {
            throw ApiError(422, "wrong_board",
                           fmt::format("the run was not played on the seed of {}", board->date()));
        }
    }
    if (record.score > Store::kMaxScore) {
        throw ApiError(413, "too_large", "the score is beyond any run");
    }

    // --- run tickets, the real-time bound, replay budgets, review (RunTrust) ---
    const auto answer = trust_.submit(player, clientAddress(req), *board, record, now);
    return jsonReply(answer.status, answer.body);
}

// --- run tickets (RunTrust) ---
Api::Reply Api::tickets(const httplib::Request& req) {
    const auto player = authenticate(req);
    const auto answer = trust_.issueTicket(player, req.body, clock_());
    auto reply = jsonReply(answer.status, answer.body);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

Api::Reply Api::board(const httplib::Request& req) {
    const auto name = BoardName::parse(req.matches[1].str());
    if (!name) {
        throw ApiError(404, "not_found", "boards are colours, shapes and daily-YYYY-MM-DD");
    }
    const auto limit = take(ApiRequest::count(param(req, "limit"), "limit", 10, 1, 100));
    const auto offset = take(ApiRequest::count(param(req, "offset"), "offset", 0, 0, 1'000'000'000));
    const auto page = store_.top(name->text(), limit, offset);
    json entries = json::array();
    for (const auto& e : page.entries) {
        entries.push_back(entryJson(e));
    }
    return jsonReply(
        200, json{{"board", name->text()}, {"of", page.of}, {"offset", offset}, {"entries", entries}});
}

Api::Reply Api::around(const httplib::Request& req) {
    const auto name = BoardName::parse(req.matches[1].str());
    if (!name) {
        throw ApiError(404, "not_found", "boards are colours, shapes and daily-YYYY-MM-DD");
    }
    const std::string playerId = req.matches[2].str();
    if (!Identifiers::isId(playerId)) {
        throw ApiError(400, "bad_request", "a player id is a lower-case UUID");
    }
    const auto n = take(ApiRequest::count(param(req, "n"), "n", 5, 0, 50));
    const auto page = store_.around(name->text(), playerId, n);
    if (!page) {
        throw ApiError(404, "not_found", "this player has no run on this board");
    }
    json entries = json::array();
    std::int64_t rank = 0;
    for (const auto& e : page->entries) {
        if (e.playerId == playerId) {
            rank = e.rank;
        }
        entries.push_back(entryJson(e));
    }
    return jsonReply(200, json{{"board", name->text()},
                               {"of", page->of},
                               {"player_id", playerId},
                               {"rank", rank},
                               {"entries", entries}});
}

Api::Reply Api::daily(const httplib::Request&) {
    const auto now = clock_();
    const std::string date = BoardName::dateOf(now);
    const auto ends = BoardName::startOf(date) + std::chrono::days{1};
    // The seed is a text: it is 64 bits, more than a JSON number keeps exactly.
    return jsonReply(200, json{{"date", date},
                               {"board", BoardName::dailyOf(date).text()},
                               {"seed", std::to_string(daily_.seedOf(date))},
                               {"mode", RunRecord::modeName(BoardName::kDailyMode)},
                               {"ends_at", isoTime(toMs(ends))}});
}

Api::Reply Api::run(const httplib::Request& req) {
    const std::string id = req.matches[1].str();
    if (!Identifiers::isId(id)) {
        throw ApiError(400, "bad_request", "a run id is a lower-case UUID");
    }
    const auto r = store_.run(id);
    if (!r || !trust_.shows(id) /* held or removed (RunTrust) */) {
        throw ApiError(404, "not_found", "no such run");
    }
    return jsonReply(200, json{{"run_id", r->id},
                               {"board", r->board},
                               {"player_id", r->playerId},
                               {"name", r->playerName},
                               {"score", r->score},
                               {"steps", r->steps},
                               {"time", isoTime(r->acceptedMs)},
                               {"record", r->record}});
}

Api::Reply Api::health(const httplib::Request&) {
    if (!store_.healthy()) {
        throw ApiError(503, "unavailable", "the database does not answer", 1);
    }
    return jsonReply(200, json{{"status", "ok"}, {"store", store_.kind()}});
}

Api::Reply Api::metrics(const httplib::Request&) {
    Reply r;
    r.body = metrics_.render();
    r.contentType = "text/plain; version=0.0.4";
    return r;
}

} // namespace glintway::server
