/*
 * Answers the leaderboard's HTTP requests. onHead reads the method and target first and answers
 * what needs no queued work: probes, preflights, refusals, cached board pages and web files. What
 * remains goes to handle, which posts it to the store's work queue; serve then spends the rate
 * limits, checks the token where one is needed, calls the leaderboard core and builds the JSON.
 * Finally, answered records the outcome in the metrics and the access log. Both onHead and handle
 * work out the route from the request, and both add the CORS headers to their replies.
 */
#include "server/Api.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "server/ApiRequest.hpp"
#include "server/ServerLog.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace glintway::server {

namespace {

using nlohmann::json;
using std::chrono::system_clock;

std::string isoTime(system_clock::time_point t) {
    // Rounding down to whole seconds also keeps fmt from printing a fraction: 1500 ms after the
    // epoch gives 1970-01-01T00:00:01Z.
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(t));
}

std::string isoTime(std::int64_t ms) {
    return isoTime(system_clock::time_point(std::chrono::milliseconds(ms)));
}

std::int64_t nowMs() {
    // Wall-clock milliseconds since the epoch, the unit the rate-limit buckets are given. Waits
    // and time limits inside this process use the steady clock instead, which a change of the
    // system time does not move.
    return std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch())
        .count();
}

std::string dump(const json& j) {
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // and turn the whole answer into an error.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse jsonReply(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = dump(body);
    return r;
}

json entryJson(const Store::Entry& e) {
    return json{{"rank", e.rank},   {"player_id", e.playerId}, {"name", e.name},
                {"score", e.score}, {"run_id", e.runId},       {"time", isoTime(e.achievedMs)}};
}

json entriesJson(const std::vector<Store::Entry>& entries) {
    json out = json::array();
    for (const auto& e : entries) {
        out.push_back(entryJson(e));
    }
    return out;
}

json standingJson(const Store::Standing& s) {
    return json{
        {"board", s.board}, {"rank", s.rank}, {"of", s.of}, {"best", s.best}, {"new_best", s.newBest}};
}

// %XX escapes of a path; none when one is malformed.
std::optional<std::string> percentDecoded(std::string_view in, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            // Both digits must be there: in "%4" the second is missing and the text is refused.
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            if (i + 2 >= in.size()) {
                return std::nullopt;
            }
            const int hi = hex(in[i + 1]);
            const int lo = hex(in[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (plusIsSpace && in[i] == '+') {
            out += ' ';
        } else {
            out += in[i];
        }
    }
    return out;
}

} // namespace

// What a request asks for, read from its method and target.
struct Api::Route {
    // Several kinds are answered in onHead and have no case in serve; a kind that reaches serve
    // without one gets a 404 there.
    enum class Kind {
        none,
        badTarget,
        preflight,
        livez,
        readyz,
        metrics,
        createPlayer,
        me,
        renamePlayer,
        tickets,
        submitRun,
        run,
        board,
        around,
        boardPlayers,
        daily,
        weekly,
        watch,  // a run link: the page
        webFile // one of the page's files
    };
    Kind kind = Kind::none;
    // Used in metrics and the access log. It points to a literal from a fixed set, so paths made
    // up by clients do not create new labels.
    const char* label = "other";
    std::vector<std::string> parts; // the path's segments, decoded
    std::vector<std::pair<std::string, std::string>> query;
    // Points into the WebRoot, which must outlive the route. The other texts are decoded copies,
    // so a route does not depend on the request's strings.
    const WebRoot::File* file = nullptr; // watch, webFile

    [[nodiscard]] std::optional<std::string_view> param(std::string_view name) const {
        // The first of several parameters with the same name wins. The view leads into this
        // route's own query list and is good as long as the route is.
        for (const auto& [k, v] : query) {
            if (k == name) {
                return v;
            }
        }
        return std::nullopt;
    }

    static Route of(const HttpRequest& r, const WebRoot* web) {
        Route route;
        const std::string_view target = r.target;
        const auto q = target.find('?');
        // Decoded before it is split, so an escaped slash separates segments just as a plain one
        // does.
        const auto path = percentDecoded(target.substr(0, q), false);
        if (!path || path->empty() || path->front() != '/') {
            route.kind = Kind::badTarget;
            route.label = "other";
            return route;
        }
        if (q != std::string_view::npos) {
            std::string_view rest = target.substr(q + 1);
            while (!rest.empty()) {
                const auto amp = rest.find('&');
                const std::string_view pair = rest.substr(0, amp);
                const auto eq = pair.find('=');
                // A key without an equals sign gets an empty value. One malformed escape makes the
                // whole target bad, even in a parameter that no endpoint reads.
                auto key = percentDecoded(pair.substr(0, eq), true);
                auto value = percentDecoded(
                    eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
                if (!key || !value) {
                    route.kind = Kind::badTarget;
                    return route;
                }
                route.query.emplace_back(std::move(*key), std::move(*value));
                rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
            }
        }
        std::size_t start = 1;
        // The comparison includes the end of the path, so a trailing slash leaves an empty last
        // segment: "/watch/X/" gives "watch", "X" and "". The path "/" gives one empty segment.
        while (start <= path->size()) {
            const auto slash = path->find('/', start);
            route.parts.push_back(
                path->substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        const auto& p = route.parts;
        const std::string& m = r.method;
        // Compares the whole path, segment by segment. A null pointer matches whatever stands in
        // that place, even an empty segment, so checking a board name or an id is left to the code
        // that uses it.
        auto is = [&](std::initializer_list<const char*> want) {
            if (p.size() != want.size()) {
                return false;
            }
            std::size_t i = 0;
            for (const char* w : want) {
                if (w != nullptr && p[i] != w) {
                    return false;
                }
                ++i;
            }
            return true;
        };
        auto set = [&](Kind k, const char* label) {
            route.kind = k;
            route.label = label;
        };
        // Tested before the paths, so OPTIONS on any well-formed path counts as a preflight.
        if (m == "OPTIONS") {
            set(Kind::preflight, "options");
        } else if (m == "GET" && is({"livez"})) {
            set(Kind::livez, "livez");
        } else if (m == "GET" && is({"readyz"})) {
            set(Kind::readyz, "readyz");
        } else if (m == "GET" && is({"healthz"})) {
            set(Kind::readyz, "healthz");
        } else if (m == "GET" && is({"metrics"})) {
            set(Kind::metrics, "metrics");
        } else if (m == "POST" && is({"v1", "players"})) {
            set(Kind::createPlayer, "players");
        } else if (m == "GET" && is({"v1", "players", "me"})) {
            set(Kind::me, "player_me");
        } else if (m == "PUT" && is({"v1", "players", "me"})) {
            set(Kind::renamePlayer, "players_me");
        } else if (m == "POST" && is({"v1", "tickets"})) {
            set(Kind::tickets, "tickets");
        } else if (m == "POST" && is({"v1", "runs"})) {
            set(Kind::submitRun, "runs");
        } else if (m == "GET" && is({"v1", "runs", nullptr})) {
            set(Kind::run, "run");
        } else if (m == "GET" && is({"v1", "boards", nullptr})) {
            set(Kind::board, "board");
        } else if (m == "GET" && is({"v1", "boards", nullptr, "around", nullptr})) {
            set(Kind::around, "around");
        } else if (m == "GET" && is({"v1", "boards", nullptr, "players"})) {
            set(Kind::boardPlayers, "board_players");
        } else if (m == "GET" && is({"v1", "daily"})) {
            set(Kind::daily, "daily");
        } else if (m == "GET" && is({"v1", "weekly"})) {
            set(Kind::weekly, "weekly");
        } else if (web != nullptr && (m == "GET" || m == "HEAD")) {
            // Looked up in memory: the path never reaches the file system.
            // A run link may end in a slash, as the page reads it.
            if (p.size() >= 2 && p[0] == "watch") {
                // A watch link with a malformed id keeps the kind none and becomes a 404; it is
                // not looked up among the files.
                if ((p.size() == 2 || (p.size() == 3 && p[2].empty())) && Identifiers::isId(p[1])) {
                    // The link's id is not put in the page here: every watch link gets the same
                    // page.
                    route.file = &web->page();
                    set(Kind::watch, "watch");
                }
            } else if (const WebRoot::File* file = web->find(*path)) {
                route.file = file;
                set(Kind::webFile, "web");
            }
        }
        return route;
    }
};

Api::Api(Leaderboard& core, SharedBuckets& buckets, WorkQueue& storeWork, const VerifierPool& verifier,
         const Health& health, Metrics& metrics, AccessLog& accessLog, PageCache& pages,
         const ServerOptions& options, std::string storeKind, const WebRoot* web)
    : core_(core), buckets_(buckets), storeWork_(storeWork), verifier_(verifier), health_(health),
      metrics_(metrics), accessLog_(accessLog), pages_(pages), options_(options),
      storeKind_(std::move(storeKind)), web_(web) {}

// Turns an error into a reply and counts its reason in the metrics, so it should be called once
// for a request that is refused.
HttpResponse Api::refusal(const ApiError& error) {
    metrics_.countRejection(error.reason());
    HttpResponse r;
    r.status = error.status();
    r.body = error.json();
    if (error.retryAfter()) {
        r.headers.emplace_back("Retry-After", std::to_string(*error.retryAfter()));
    }
    // HTTP asks for this header with a 401, to name the scheme a client should use.
    if (error.status() == 401) {
        r.headers.emplace_back("WWW-Authenticate", "Bearer");
    }
    return r;
}

// A 503 made this way tells the client to come back after one second; other statuses carry no such
// hint.
HttpResponse Api::refusal(int status, const char* reason, std::string message) {
    return refusal(
        ApiError(status, reason, std::move(message), status == 503 ? std::optional<int>(1) : std::nullopt));
}

// The address that limits and the access log go by. Without a trusted proxy the header is ignored,
// as a client could write whatever it likes there.
std::string Api::clientAddress(const HttpRequest& request) const {
    if (options_.trustProxy) {
        // The proxy appends the address it saw; anything before it came from the client.
        const std::string forwarded(request.header("X-Forwarded-For"));
        if (!forwarded.empty()) {
            // Takes what follows the last comma, or the whole text when there is none: "a, b"
            // gives " b", trimmed to "b". If nothing is left after trimming, the connection's own
            // peer is used.
            auto last =
                forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
            last.erase(0, last.find_first_not_of(' '));
            last.erase(last.find_last_not_of(' ') + 1);
            if (!last.empty()) {
                return last;
            }
        }
    }
    return request.peer;
}

// Gives a reply for the three probe kinds and nothing for others. None of it goes through the work
// queue, so a full queue does not make the server look dead.
std::optional<HttpResponse> Api::probe(const Route& route) const {
    switch (route.kind) {
    case Route::Kind::livez:
        return jsonReply(200, json{{"status", "alive"}});
    case Route::Kind::readyz: {
        const auto state = health_.state();
        if (!state.ready) {
            // Built by hand and not through refusal, so a server that is not ready yet does not
            // add to the count of rejected requests.
            HttpResponse r;
            r.status = 503;
            r.body = ApiError::unavailable(state.why).json();
            r.headers.emplace_back("Retry-After", "1");
            return r;
        }
        return jsonReply(200, json{{"status", "ok"}, {"store", storeKind_}});
    }
    case Route::Kind::metrics: {
        HttpResponse r;
        r.body = metrics_.render();
        r.contentType = "text/plain; version=0.0.4";
        return r;
    }
    default:
        return std::nullopt;
    }
}

HttpResponse Api::webFile(const HttpRequest& request, const Route& route) const {
    // Needs a route whose file is set, which Route::of does just when there is a web root; both
    // pointers are good then.
    return web_->answer(*route.file, request.header("Accept-Encoding"), request.header("If-None-Match"));
}

// Gives a reply when the request can be settled from its head, and nothing when it has to be
// worked on. The order of the checks matters: cheap answers and refusals come before those that
// spend a limit or look at the load.
std::optional<HttpResponse> Api::onHead(HttpRequest& head) {
    const Route route = Route::of(head, web_);
    // Set before the first return, because answered reads the label for every reply and handle
    // compares the waiting time with the limit.
    head.route = route.label;
    head.timeLimit =
        std::chrono::milliseconds(static_cast<std::int64_t>(options_.requestTimeoutSeconds * 1000));

    auto withCors = [&](HttpResponse r) {
        const std::string origin(head.header("Origin"));
        // The origin must equal a configured one exactly, and that one is echoed back. Retry-After
        // has to be exposed by name or a page's script could not read it.
        if (!origin.empty() && std::find(options_.corsOrigins.begin(), options_.corsOrigins.end(), origin) !=
                                   options_.corsOrigins.end()) {
            r.headers.emplace_back("Access-Control-Allow-Origin", origin);
            r.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
        }
        // Added even when the origin is not allowed, so a shared cache does not hand the answer
        // made for one origin to another.
        r.headers.emplace_back("Vary", "Origin");
        return r;
    };
    // Probes first, whatever the load; never limited.
    if (auto p = probe(route)) {
        return withCors(std::move(*p));
    }
    if (route.kind == Route::Kind::preflight) {
        // The browser may keep this answer for 600 seconds and skip the preflight for later calls.
        HttpResponse r;
        r.status = 204;
        r.headers = {{"Access-Control-Allow-Methods", "GET, POST, PUT, OPTIONS"},
                     {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                     {"Access-Control-Max-Age", "600"}};
        return withCors(std::move(r));
    }
    // Comes after the probes and preflights, which are answered even on a connection over the
    // limit. Closing it gives its place back.
    if (head.limited) {
        auto r = refusal(ApiError::busy("too many connections; try again shortly", 1));
        r.close = true;
        return withCors(std::move(r));
    }
    if (route.kind == Route::Kind::badTarget) {
        return withCors(
            refusal(ApiError(400, "bad_request", "the request's path or query is not well formed")));
    }
    if (route.kind == Route::Kind::none) {
        return withCors(refusal(ApiError(404, "not_found", "no such endpoint")));
    }
    // A board page read a moment ago, when the address's limit can be spent here.
    if (route.kind == Route::Kind::board) {
        // The key is the target as it was sent, query and all, the same text that serve files the
        // page under. Two spellings of one query are two entries.
        if (auto page = pages_.get(head.target, std::chrono::steady_clock::now())) {
            // An empty result means the limit cannot be settled here; the request then goes on,
            // and serve spends from the same bucket and reads the page itself.
            if (auto d =
                    buckets_.takeLocal("address:" + clientAddress(head), options_.perAddress, 1.0, nowMs())) {
                if (!d->granted) {
                    return withCors(refusal(ApiError::rateLimited(d->waitSeconds)));
                }
                HttpResponse r;
                r.body = std::move(*page);
                return withCors(std::move(r));
            }
        }
    }
    // The page's files, when the address's limit can be spent here.
    if (route.file != nullptr) {
        // Uses the same bucket name as serve does for files, so a client has one limit whichever
        // of the two answers it.
        if (auto d = buckets_.takeLocal("web:" + clientAddress(head), options_.perAddress, 1.0, nowMs())) {
            if (!d->granted) {
                return withCors(refusal(ApiError::rateLimited(d->waitSeconds)));
            }
            return withCors(webFile(head, route));
        }
    }
    // Shed before any work: a run the replay workers could not take in time.
    if (route.kind == Route::Kind::submitRun) {
        const auto now = std::chrono::steady_clock::now();
        const std::string address = clientAddress(head);
        if (const auto wait = verifier_.shedNow()) {
            // Rounded up, since Retry-After takes whole seconds: a wait of 1.2 becomes 2.
            const int seconds = static_cast<int>(std::ceil(*wait));
            HttpResponse r =
                refusal(ApiError::busy("every replay worker is busy; send again shortly", seconds));
            // Back before the Retry-After it was given: the reply is held
            // until then, so clients that do not wait cannot take the
            // workers' cores with their requests.
            // Its own wait counts from when that reply goes out, spread over
            // half as long again, so the clients held together do not all
            // come back at once.
            auto from = now;
            // Suppose a client was told 2 seconds and its recorded time is 2.4 seconds ahead. If
            // it returns after 1 second, this reply is held for 1.4 seconds, and its next wait is
            // counted from the end of that.
            if (const auto early = shedUntil(address, now)) {
                r.delay = *early;
                from += *early;
            }
            // One generator a thread, so threads need no lock for it and do not share its state.
            thread_local std::minstd_rand spread(std::random_device{}());
            // Up to 500 ms for each second of the wait: with 2 seconds the extra is between 0 and
            // 1000 ms. The client is not told of it, so one that returns exactly on time may still
            // be held briefly if it is shed again.
            const auto jitter =
                std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 500 * seconds)(spread));
            shed(address, from + std::chrono::seconds(seconds) + jitter);
            return withCors(std::move(r));
        }
    }
    // An early look that spares the work of queueing. The queue can still fill up before handle
    // posts, so handle checks the result of its own post too.
    if (storeWork_.waiting() >= storeWork_.capacity()) {
        return withCors(refusal(ApiError::busy("the server is busy; try again shortly", 1)));
    }
    return std::nullopt;
}

// How much longer this address should have stayed away, or nothing when it is unknown or its time
// has passed. Expired entries are left in place for shed to remove.
std::optional<std::chrono::milliseconds> Api::shedUntil(const std::string& address,
                                                        std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(shedMutex_);
    const auto it = shed_.find(address);
    if (it == shed_.end() || it->second <= now) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(it->second - now);
}

void Api::shed(const std::string& address, std::chrono::steady_clock::time_point until) {
    std::lock_guard lock(shedMutex_);
    // Keeps the map bounded. Expired entries go first; if it is still full, the whole map is
    // emptied, which costs no more than some clients getting their next refusal without a delay.
    if (shed_.size() >= kShedAddresses) {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(shed_, [&](const auto& kv) { return kv.second <= now; });
        if (shed_.size() >= kShedAddresses) {
            shed_.clear();
        }
    }
    // A new entry starts at the clock's zero and so takes the given time. For a known address the
    // later time stays, so requests that run side by side cannot shorten a wait.
    auto& at = shed_[address];
    at = std::max(at, until);
}

// Queues the request for serve and returns at once; the reply comes later through respond, from
// the thread that did the work.
void Api::handle(std::shared_ptr<HttpRequest> request, Respond respond) {
    const std::string origin(request->header("Origin"));
    const bool cors = !origin.empty() && std::find(options_.corsOrigins.begin(), options_.corsOrigins.end(),
                                                   origin) != options_.corsOrigins.end();
    // Shared, because both the queued task and the refusal below need it. It holds its own copy of
    // the origin and adds the CORS headers in one place, so serve and its callbacks do not have
    // to.
    auto reply = std::make_shared<Respond>([respond = std::move(respond), cors, origin](HttpResponse r) {
        if (cors) {
            r.headers.emplace_back("Access-Control-Allow-Origin", origin);
            r.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
        }
        r.headers.emplace_back("Vary", "Origin");
        respond(std::move(r));
    });
    // Shared with the task, which runs after this function has returned.
    auto route = std::make_shared<Route>(Route::of(*request, web_));
    const bool queued = storeWork_.post([this, request, route, reply] {
        // Waited past its time limit: the connection has answered already.
        if (std::chrono::steady_clock::now() - request->started > request->timeLimit) {
            return;
        }
        try {
            // An exception from here becomes a 500 with a general message, while its text goes to
            // the server's log. It must not leave the task, where nothing in this class could
            // answer the client.
            serve(*request, *route, *reply);
        } catch (const std::exception& e) {
            ServerLog::error(fmt::format("{} {}: {}", request->method, route->label, e.what()));
            (*reply)(refusal(ApiError(500, "internal", "the server failed on this request")));
        }
    });
    if (!queued) {
        (*reply)(refusal(ApiError::busy("the server is busy; try again shortly", 1)));
    }
}

// Takes one request from the named bucket. Success is an empty result; a refusal carries the
// seconds until the bucket has room.
Result<void, ApiError> Api::spend(const std::string& key, const RateLimiter::Rule& rule) {
    auto d = buckets_.take(key, rule, 1.0, nowMs());
    if (!d) {
        // The buckets are in the database, which failed: the request's own
        // call to it will say so; a limit is not refused for it.
        return {};
    }
    if (!d->granted) {
        return fail(ApiError::rateLimited(d->waitSeconds));
    }
    return {};
}

// Finds the player a token belongs to and then spends from that player's bucket. The bucket goes
// by player id, so it follows the player and not the token. A missing or unknown token does not
// reach it; such requests are held back by the address limit that serve spent before.
Result<Store::Player, ApiError> Api::authenticate(const HttpRequest& request) {
    const auto token = ApiRequest::bearerToken(request.header("Authorization"));
    if (!token) {
        return fail(
            ApiError(401, "unauthorized", "an Authorization: Bearer token from POST /v1/players is needed"));
    }
    auto player = core_.playerOfToken(*token);
    if (!player) {
        return player;
    }
    if (auto spent = spend("player:" + player->id, options_.perToken); !spent) {
        return fail(spent.error());
    }
    return player;
}

// Does the work of one request on a queue thread. Each branch answers once, or hands respond to
// the core for a submitted run. Limits go from the widest to the narrowest: the address first,
// then sign-ups or the player.
void Api::serve(const HttpRequest& request, const Route& route, const Respond& respond) {
    const std::string address = clientAddress(request);
    // The player id in a refusal ends up in the access log. It stays empty until the token has
    // been accepted, and the log line then has no player field.
    auto refuse = [&](const ApiError& e, const std::string& player = {}) {
        HttpResponse r = refusal(e);
        r.player = player;
        respond(std::move(r));
    };
    if (route.file != nullptr) {
        // A bucket of their own: the page's dozen files never take the API's requests.
        if (auto spent = spend("web:" + address, options_.perAddress); !spent) {
            return refuse(spent.error());
        }
        return respond(webFile(request, route));
    }
    if (auto spent = spend("address:" + address, options_.perAddress); !spent) {
        return refuse(spent.error());
    }
    const auto& p = route.parts;
    switch (route.kind) {
    case Route::Kind::createPlayer: {
        // Sign-ups spend from this bucket on top of the address's general one, and do so before
        // the body is read: a request with a bad name costs one as well.
        if (auto spent = spend("signup:" + address, options_.signups); !spent) {
            return refuse(spent.error());
        }
        auto name = ApiRequest::name(request.body);
        if (!name) {
            return refuse(name.error());
        }
        auto made = core_.createPlayer(*name);
        if (!made) {
            return refuse(made.error());
        }
        auto r = jsonReply(201, json{{"player_id", made->id}, {"token", made->token}, {"name", made->name}});
        // The body holds the player's token, which must not stay in a cache.
        r.headers.emplace_back("Cache-Control", "no-store");
        r.player = made->id;
        return respond(std::move(r));
    }
    case Route::Kind::me: {
        // Whether the token is of a player: a client that got a 401 asks
        // this before it gives up a player, and only "unknown_player" makes
        // it do so (a proxy's 401 says nothing of the kind).
        const auto token = ApiRequest::bearerToken(request.header("Authorization"));
        if (!token) {
            return refuse(ApiError(401, "unauthorized",
                                   "an Authorization: Bearer token from POST /v1/players is needed"));
        }
        // Asks the core directly and not through authenticate, so this check does not spend from
        // the player's own bucket, only from the address's.
        auto player = core_.me(*token);
        if (!player) {
            return refuse(player.error());
        }
        auto r = jsonReply(200, json{{"player_id", player->id}, {"name", player->name}});
        r.headers.emplace_back("Cache-Control", "no-store");
        r.player = player->id;
        return respond(std::move(r));
    }
    case Route::Kind::tickets: {
        auto player = authenticate(request);
        if (!player) {
            return refuse(player.error());
        }
        auto board = ApiRequest::ticketBoard(request.body);
        if (!board) {
            return refuse(board.error(), player->id);
        }
        auto t = core_.issueTicket(*player, *board);
        if (!t) {
            return refuse(t.error(), player->id);
        }
        // The board's name decides the mode. Should it not parse, the reply names the colours
        // mode.
        const auto mode = BoardName::parse(t->board);
        // The seed is a text, as in GET /v1/daily: 64 bits are more than a JSON number keeps.
        auto r =
            jsonReply(201, json{{"ticket", t->id},
                                {"board", t->board},
                                {"mode", RunRecord::modeName(mode ? mode->mode() : RunRecord::Mode::colours)},
                                {"seed", std::to_string(t->seed)},
                                {"issued_at", isoTime(t->issuedMs)},
                                {"expires_at", isoTime(t->expiresMs)}});
        r.headers.emplace_back("Cache-Control", "no-store");
        r.player = player->id;
        return respond(std::move(r));
    }
    case Route::Kind::renamePlayer: {
        auto player = authenticate(request);
        if (!player) {
            return refuse(player.error());
        }
        auto name = ApiRequest::name(request.body);
        if (!name) {
            return refuse(name.error(), player->id);
        }
        auto renamed = core_.rename(*player, *name);
        if (!renamed) {
            return refuse(renamed.error(), player->id);
        }
        auto r = jsonReply(200, json{{"player_id", renamed->id}, {"name", renamed->name}});
        r.player = player->id;
        return respond(std::move(r));
    }
    case Route::Kind::submitRun: {
        auto player = authenticate(request);
        if (!player) {
            return refuse(player.error());
        }
        auto submission = ApiRequest::submission(request.body);
        if (!submission) {
            return refuse(submission.error(), player->id);
        }
        // The callback below holds copies of the id and of respond, and so does not need the
        // request, the route or this call to exist still when the run has been judged.
        const std::string id = player->id;
        return core_.submitRun(*player, address, *submission,
                               [this, respond, id](Result<Leaderboard::Accepted, ApiError> a) {
                                   if (!a) {
                                       HttpResponse r = refusal(a.error());
                                       r.player = id;
                                       return respond(std::move(r));
                                   }
                                   respond(accepted(*a, id));
                               });
    }
    case Route::Kind::run: {
        // The path was matched with three segments, so p[2] exists; it is the text the client
        // sent, decoded. The same holds for the board's name in the branches below.
        auto run = core_.run(p[2]);
        if (!run) {
            return refuse(run.error());
        }
        return respond(jsonReply(200, json{{"run_id", run->id},
                                           {"board", run->board},
                                           {"player_id", run->playerId},
                                           {"name", run->playerName},
                                           {"score", run->score},
                                           {"steps", run->steps},
                                           {"time", isoTime(run->acceptedMs)},
                                           {"record", run->record}}));
    }
    case Route::Kind::board: {
        const auto limit = ApiRequest::count(route.param("limit"), "limit", 10, 1, 100);
        if (!limit) {
            return refuse(limit.error());
        }
        // Read before the store is. If a run is accepted while the page is being read, the page is
        // filed with the older generation; taken afterwards, the new number could be put on old
        // entries.
        const std::uint64_t generation = pages_.generation(p[2]);
        // A placeholder, as a Result needs either a value or an error; both branches below replace
        // it or return.
        Result<Leaderboard::BoardPage, ApiError> page = fail(ApiError());
        std::optional<std::int64_t> offset;
        // Two ways to page. A cursor continues after a given entry, while an offset counts from
        // the top, so entries added in between can shift what it finds.
        if (const auto after = route.param("after")) {
            if (route.param("offset")) {
                return refuse(
                    ApiError(400, "bad_request", "a page is asked for by offset or by after, not both"));
            }
            const auto cursor = ApiRequest::cursor(*after);
            if (!cursor) {
                return refuse(cursor.error());
            }
            page = core_.after(p[2], *cursor, *limit);
        } else {
            const auto o = ApiRequest::count(route.param("offset"), "offset", 0, 0, 1'000'000'000);
            if (!o) {
                return refuse(o.error());
            }
            offset = *o;
            page = core_.top(p[2], *limit, *o);
        }
        if (!page) {
            return refuse(page.error());
        }
        json body{{"board", page->board}, {"of", page->of}, {"entries", entriesJson(page->entries)}};
        // Reported when the page was asked for by offset; a page found by cursor has no known
        // offset.
        if (offset) {
            body["offset"] = *offset;
        }
        // A null here tells the client that there is no further page.
        body["next"] = page->next ? json(ApiRequest::cursorText(*page->next)) : json(nullptr);
        HttpResponse r = jsonReply(200, body);
        // Filed under the full target, so pages with other limits or offsets are separate, and
        // tagged with the board, by which accepted drops them. Errors have returned above, so just
        // good pages are kept. This has to come before the reply is moved away.
        pages_.put(request.target, p[2], generation, r.body, std::chrono::steady_clock::now());
        return respond(std::move(r));
    }
    case Route::Kind::around: {
        const auto n = ApiRequest::count(route.param("n"), "n", 5, 0, 50);
        if (!n) {
            return refuse(n.error());
        }
        // In /v1/boards/B/around/P the segments count from 0: p[2] is the board B and p[4] the
        // player P.
        auto a = core_.around(p[2], p[4], *n);
        if (!a) {
            return refuse(a.error());
        }
        return respond(jsonReply(200, json{{"board", a->board},
                                           {"of", a->of},
                                           {"player_id", a->playerId},
                                           {"rank", a->rank},
                                           {"entries", entriesJson(a->entries)}}));
    }
    case Route::Kind::boardPlayers: {
        const auto text = route.param("ids");
        if (!text) {
            return refuse(ApiError(400, "bad_request", "ids=ID,ID,… names the players to look up"));
        }
        // The list is bounded by the store's own limit, so one request cannot ask for more players
        // than a single lookup takes.
        auto ids = ApiRequest::ids(*text, Store::kMaxIds);
        if (!ids) {
            return refuse(ids.error());
        }
        auto page = core_.players(p[2], *ids);
        if (!page) {
            return refuse(page.error());
        }
        return respond(jsonReply(
            200, json{{"board", page->board}, {"of", page->of}, {"entries", entriesJson(page->entries)}}));
    }
    case Route::Kind::daily: {
        const auto day = core_.today();
        // The seed is a text: it is 64 bits, more than a JSON number keeps exactly.
        return respond(jsonReply(200, json{{"date", day.date},
                                           {"board", day.board.text()},
                                           {"seed", std::to_string(day.seed)},
                                           {"mode", RunRecord::modeName(BoardName::kDailyMode)},
                                           {"ends_at", isoTime(day.endsAt)}}));
    }
    case Route::Kind::weekly: {
        const auto week = core_.thisWeek();
        return respond(jsonReply(
            200, json{{"week", week.week},
                      {"boards", json{{"colours", week.colours.text()}, {"shapes", week.shapes.text()}}},
                      {"starts_at", isoTime(week.startsAt)},
                      {"ends_at", isoTime(week.endsAt)}}));
    }
    default:
        return refuse(ApiError(404, "not_found", "no such endpoint"));
    }
}

// Builds the reply to a run that was stored. A held run gives 202 without a rank, and the cached
// pages stay, since no board has changed. A run that counts gives 200 with its standing.
HttpResponse Api::accepted(const Leaderboard::Accepted& a, const std::string& player) {
    json body;
    int status = 200;
    if (a.held) {
        // Stored, on no board until a moderator has seen it.
        status = 202;
        body =
            json{{"status", "held"},
                 {"run_id", a.runId},
                 {"board", a.board},
                 {"score", a.score},
                 {"message", "Your run is being checked: it goes on the board once a moderator has seen it"}};
    } else {
        // Its boards' pages are read again.
        pages_.invalidate(a.board);
        // A run may count on a weekly board too, whose cached pages are then out of date as well.
        // This comes before the reply goes out, so a player who looks at the board next does not
        // get the page from before the run.
        if (a.week) {
            pages_.invalidate(a.week->board);
        }
        body = json{{"status", "accepted"},    {"run_id", a.runId},       {"board", a.board},
                    {"score", a.score},        {"rank", a.standing.rank}, {"of", a.standing.of},
                    {"best", a.standing.best}, {"new_best", a.newBest}};
        if (a.week) {
            body["week"] = standingJson(*a.week);
        }
    }
    if (a.repeated) {
        // The same run sent again (a retry): its first answer, nothing stored twice.
        body["repeated"] = true;
    }
    HttpResponse r = jsonReply(status, body);
    r.player = player;
    return r;
}

// Records a finished request. The time runs from the request's start to this call, so waiting in
// the queue and a held reply are part of it.
void Api::answered(const HttpRequest& request, const HttpResponse& response, std::size_t bytes) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - request.started).count();
    metrics_.countRequest(request.route, response.status, seconds);
    // Skips building the line, with its copies of several strings, when there is no access log.
    if (accessLog_.enabled()) {
        // The log gets milliseconds, the metrics seconds: 0.0412 here becomes 41.2 there. The
        // route is the label set in onHead, not the client's path.
        accessLog_.write(AccessLog::Line{system_clock::now(), clientAddress(request), request.method,
                                         request.route, response.status, bytes, seconds * 1000.0,
                                         response.player});
    }
}

} // namespace glintway::server
