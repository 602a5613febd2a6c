// The HTTP layer by itself, under a handler that echoes: pipelining,
// keep-alive, HTTP/1.0, chunked bodies, 100-continue, malformed and
// oversized requests, and deadlines that count a whole head or body, not a
// byte at a time.
#include "RawHttp.hpp"

#include "server/HttpServer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;

// Answers "METHOD TARGET BODY"; /later/N answers from another thread after N
// ms (answers out of order inside, in order outside); /early before the body.
class Echo final : public HttpHandler {
public:
    // Runs on the head alone. A returned response is the answer, and handle() is not needed for
    // it; nullopt lets the request go on to handle() with its body. The route is set first, so
    // both ways out carry it.
    std::optional<HttpResponse> onHead(HttpRequest& head) override {
        head.route = "echo";
        if (head.target == "/early") {
            HttpResponse r;
            r.body = "early";
            return r;
        }
        return std::nullopt;
    }
    // Calls respond once on either path, at once or from a thread of its own. The echo text is
    // built before that thread starts, so the thread needs neither the request nor this object.
    void handle(std::shared_ptr<HttpRequest> request, Respond respond) override {
        HttpResponse r;
        r.contentType = "text/plain";
        r.body = fmt::format("{} {} {}", request->method, request->target, request->body);
        if (request->target.starts_with("/later/")) {
            // The prefix is seven characters long, so /later/30 leaves 30. Anything but a number
            // there would make stoi throw.
            const int ms = std::stoi(request->target.substr(7));
            // The lambda is mutable because it moves the response out of its own capture. Nothing
            // joins the detached thread, so a test that uses /later should read its answers before
            // the server is torn down.
            std::thread([r = std::move(r), respond = std::move(respond), ms]() mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms)); // the handler's own slowness
                respond(std::move(r));
            }).detach();
            // Both the response and respond have been moved into the thread by now, so the call
            // below must not be reached.
            return;
        }
        respond(std::move(r));
    }
    HttpResponse refusal(int status, const char* reason, std::string message) override {
        HttpResponse r;
        r.status = status;
        r.body = nlohmann::json{{"error", reason}, {"message", message}}.dump();
        return r;
    }
    // The counter is atomic because the server runs on other threads than the test that reads it.
    void answered(const HttpRequest&, const HttpResponse&, std::size_t) override { ++answered_; }
    std::atomic<int> answered_{0};
};

// Runs a server on a thread of its own for as long as the object lives, so each test gets a fresh
// port and fresh counters.
class Serving {
public:
    explicit Serving(HttpServer::Options o) : server_(std::move(o), echo_) {
        // Binding comes before the thread starts, so the port is known and clients may connect as
        // soon as the constructor returns.
        port_ = server_.bind();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~Serving() {
        // run() has to end before join() can return, and a thread still joinable when destroyed
        // would end the program.
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] int port() const { return port_; }
    Echo& echo() { return echo_; }

    static HttpServer::Options options() {
        HttpServer::Options o;
        // Port 0 lets the system pick a free one, which bind() returns; tests running side by side
        // do not collide.
        o.port = 0;
        o.ioThreads = 2;
        // Deadlines and sizes are small so that tests can pass them quickly. Tests about something
        // other than timeouts raise the idle limit to 5 s.
        o.headerTimeout = 600ms;
        o.bodyTimeout = 600ms;
        o.idleTimeout = 600ms;
        o.writeTimeout = 2s;
        o.maxBodyBytes = 1024;
        o.maxHeaderBytes = 2048;
        return o;
    }

private:
    // Declared before the server, which is given this handler, so it is built first and destroyed
    // last.
    Echo echo_;
    HttpServer server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpServerTest, PipelinedRequestsAreAllAnsweredInTheirOrder) {
    auto o = Serving::options();
    o.idleTimeout = 5s;
    Serving s(o);
    RawHttp c(s.port());
    // 200 requests in one write; some answered later than those after them.
    std::string all;
    for (int i = 0; i < 200; ++i) {
        // Every seventh request is slow, by 30 - i % 30 ms: request 0 waits 30 ms, request 7 waits
        // 23, request 28 only 2. Requests 1 to 6 are thus ready before request 0, and the server
        // has to hold their answers back.
        all += RawHttp::get(i % 7 == 0 ? fmt::format("/later/{}", 30 - i % 30) : fmt::format("/n/{}", i));
    }
    ASSERT_TRUE(c.send(all));
    for (int i = 0; i < 200; ++i) {
        const auto r = c.read(5s);
        ASSERT_TRUE(r) << "answer " << i << " missing";
        EXPECT_EQ(r->status, 200);
        // The echo puts a space after the target even when the body is empty, hence the space at
        // the end.
        const std::string want =
            i % 7 == 0 ? fmt::format("GET /later/{} ", 30 - i % 30) : fmt::format("GET /n/{} ", i);
        // Stops at the first mismatch, because one answer out of place would shift those after it
        // too.
        ASSERT_EQ(r->body, want) << "answer " << i << " out of order";
    }
    EXPECT_EQ(s.echo().answered_, 200);
}

TEST(HttpServerTest, KeepAliveAndHttp10AreAnsweredAsEachVersionSays) {
    auto o = Serving::options();
    // Longer than the 2 s the test waits for a close, so a close seen in time comes from the
    // version or the header and not from idling.
    o.idleTimeout = 5s;
    Serving s(o);
    {
        RawHttp c(s.port());
        for (int i = 0; i < 3; ++i) { // one connection, three requests
            ASSERT_TRUE(c.send(RawHttp::get("/a")));
            const auto r = c.read();
            ASSERT_TRUE(r);
            // The version is one number, major times ten plus minor: 11 for HTTP/1.1, 10 for
            // HTTP/1.0.
            EXPECT_EQ(r->version, 11u);
            EXPECT_TRUE(r->keepAlive);
        }
        ASSERT_TRUE(c.send(RawHttp::get("/last", "Connection: close\r\n")));
        ASSERT_TRUE(c.read());
        EXPECT_TRUE(c.waitClosed(2s)) << "Connection: close is honoured";
    }
    {
        // HTTP/1.0 closes after its answer unless asked to keep the connection.
        RawHttp c(s.port());
        ASSERT_TRUE(c.send("GET /old HTTP/1.0\r\n\r\n"));
        const auto r = c.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->version, 10u);
        EXPECT_EQ(r->body, "GET /old ");
        EXPECT_TRUE(c.waitClosed(2s));
    }
    {
        RawHttp c(s.port());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(c.send("GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
            const auto r = c.read();
            ASSERT_TRUE(r) << i;
            EXPECT_EQ(r->version, 10u);
            EXPECT_TRUE(r->keepAlive);
            // Closing is the default in HTTP/1.0, so the server has to say that it keeps the
            // connection. The second round on the same connection shows that it does.
            EXPECT_EQ(r->header("Connection"), "keep-alive");
        }
    }
}

TEST(HttpServerTest, ChunkedBodiesAndExpectContinueAreRead) {
    auto o = Serving::options();
    o.idleTimeout = 5s;
    Serving s(o);
    RawHttp c(s.port());
    // Chunk sizes are 4 and 5, then 0 to end the body. The extension after the 5 and the trailer
    // after the 0 must be read past without getting into the body, which is just Wikipedia.
    ASSERT_TRUE(c.send("POST /chunks HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "4\r\nWiki\r\n5;note=1\r\npedia\r\n0\r\nTrailer: t\r\n\r\n"));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "POST /chunks Wikipedia");

    // The client waits for a word before it sends its body.
    ASSERT_TRUE(
        c.send("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n"));
    // The interim 100 is read as an answer of its own; the final 200 comes only after the five
    // bytes are sent.
    r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 100);
    ASSERT_TRUE(c.send("hello"));
    r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "POST /wait hello");

    // An answer before the body (shedding): the body is read and dropped, and
    // the next request on the connection is read right.
    ASSERT_TRUE(
        c.send("POST /early HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc" + RawHttp::get("/after")));
    // Both requests went out in one write. If the three body bytes were left unread, the next
    // request line would begin with abcGET.
    r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "early");
    r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "GET /after ");
}

TEST(HttpServerTest, MalformedAndOversizedRequestsGetAJsonRefusalAndAClose) {
    Serving s(Serving::options());
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        const char* reason;
    };
    // The sizes are set against the options: a 4000-byte header passes the 2048 limit, and chunk
    // size 800 is hexadecimal for 2048, twice the 1024 a body may have. The million-byte body is
    // never sent, so its refusal must come from the announced length alone.
    const std::vector<Case> cases{
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, "bad_request"},
        {"a bad version", "GET / HTTP/9\r\n\r\n", 400, "bad_request"},
        {"a head too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(4000, 'x') + "\r\n\r\n", 431,
         "too_large"},
        {"a body too large", "POST / HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n", 413, "too_large"},
        {"a chunked body too large",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'x') +
             "\r\n0\r\n\r\n",
         413, "too_large"},
        {"a bad chunk", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, "bad_request"},
    };
    for (const auto& c : cases) {
        // A new connection for each row, since each refusal closes the one it came on.
        RawHttp conn(s.port());
        ASSERT_TRUE(conn.send(c.bytes)) << c.what;
        const auto r = conn.read(3s);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        EXPECT_EQ(nlohmann::json::parse(r->body, nullptr, false).value("error", ""), c.reason) << c.what;
        EXPECT_FALSE(r->keepAlive) << c.what;
        EXPECT_TRUE(conn.waitClosed(3s)) << c.what;
    }
}

TEST(HttpServerTest, DeadlinesCountTheWholeHeadOrBodyNotEachByte) {
    Serving s(Serving::options()); // 600 ms for a head, a body, or idling
    // Sends the prefix, then a byte about every 100 ms, and returns the time until the connection
    // is gone. The close is noticed either while waiting or by a send that fails.
    auto dribble = [&](RawHttp& c, const std::string& prefix, std::chrono::milliseconds limit) {
        // A byte every 100 ms would reset a per-byte timer for ever.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.send(prefix));
        for (int i = 0; i < 100; ++i) {
            if (c.waitClosed(100ms)) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            }
            if (!c.send("x")) {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
            }
        }
        ADD_FAILURE() << "still open after 10 s of dribbling";
        // Only gives the lambda a value to return. The limit of 600 ms lies within the callers'
        // bounds, so the failure is reported once, by the line above.
        return limit;
    };
    {
        RawHttp c(s.port());
        // The header line never ends, and 100 added bytes stay far below the 2048 limit, so only
        // the deadline can end this.
        const auto took = dribble(c, "GET /slow HTTP/1.1\r\nX-Dribble: ", 600ms);
        // The lower bound is a little under 600 ms because the server may start counting before
        // the test does.
        EXPECT_GE(took, 500ms);
        EXPECT_LT(took, 2000ms);
    }
    {
        RawHttp c(s.port());
        // 1000 bytes are allowed, being under 1024, but at most 100 are sent, so the body is
        // neither refused for its size nor ever complete.
        const auto took = dribble(c, "POST /slow HTTP/1.1\r\nContent-Length: 1000\r\n\r\n", 600ms);
        EXPECT_GE(took, 500ms);
        EXPECT_LT(took, 2000ms);
    }
    {
        // Silent from the start, and silent after an answer: the idle deadline.
        RawHttp c(s.port());
        const auto silent = c.waitClosed(5s);
        ASSERT_TRUE(silent);
        EXPECT_GE(*silent, 500ms);
        RawHttp d(s.port());
        ASSERT_TRUE(d.send(RawHttp::get("/one")));
        ASSERT_TRUE(d.read());
        const auto idle = d.waitClosed(5s);
        ASSERT_TRUE(idle);
        EXPECT_LT(*idle, 2000ms);
    }
    // Meanwhile, and after, a prompt client is answered at once.
    RawHttp fresh(s.port());
    ASSERT_TRUE(fresh.send(RawHttp::get("/fine")));
    const auto r = fresh.read(2s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

} // namespace
} // namespace glintway::server::test
