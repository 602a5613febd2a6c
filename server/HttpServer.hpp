#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace glintway::server {

// A request as the HTTP layer read it. The handler may note what it learnt
// (the route's name, the player) for the reply's log line.
struct HttpRequest {
    std::string method;
    std::string target;    // as sent: path and query
    unsigned version = 11; // 10 or 11
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer;     // the connection's remote address
    bool limited = false; // a connection past the caps: only probes are served
    std::chrono::steady_clock::time_point started;

    // Set by the handler.
    std::string route = "other";
    std::chrono::milliseconds timeLimit{30000}; // to produce the answer

    // The first header of this name (names compare without case), or "".
    [[nodiscard]] std::string_view header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // A body held elsewhere (the page's files, kept in memory): sent from
    // there, never copied, instead of `body`.
    std::shared_ptr<const std::string> sharedBody;
    std::vector<std::pair<std::string, std::string>> headers;
    bool close = false; // close the connection after this reply
    // Written this long after it is given (at most 5 s): a shed reply to a
    // client that did not wait as it was told.
    std::chrono::milliseconds delay{0};
    std::string player; // for the access log; never sent
};

// What the server asks of the application above it.
class HttpHandler {
public:
    using Respond = std::function<void(HttpResponse)>;
    virtual ~HttpHandler() = default;
    // Once the request line and headers are in, before the body is read: a
    // reply now (probes, unknown routes, early shedding) means the body, if
    // any, is read and dropped and handle() is not called.
    [[nodiscard]] virtual std::optional<HttpResponse> onHead(HttpRequest& head) = 0;
    // The whole request. `respond` may be called from any thread, once.
    virtual void handle(std::shared_ptr<HttpRequest> request, Respond respond) = 0;
    // A refusal of the HTTP layer itself (a malformed request, too large, too slow).
    [[nodiscard]] virtual HttpResponse refusal(int status, const char* reason, std::string message) = 0;
    // Each reply as it is written; `bytes`: of its body.
    virtual void answered(const HttpRequest& request, const HttpResponse& response, std::size_t bytes) = 0;
};

// The event-driven HTTP/1.1 face (Boost.Beast on Asio): a few I/O threads
// serve every connection, and no thread waits on a connection, a replay or
// the database. Per connection: a deadline for the whole head of a request
// (from its first byte) and one for its body (not per byte), an idle
// deadline between requests, and one for writing each reply; pipelined
// requests are read from the same buffer and answered in order; HTTP/1.0
// and chunked bodies are read as the standard says; `Expect: 100-continue`
// is answered; a reply to HEAD has the length a GET's would have, and no
// body. Connections are capped overall and per address: past a cap a
// connection is still read (briefly) so that health probes are answered,
// and anything else gets 503 and a close. TLS (asio::ssl) takes
// forward-secret AEAD suites only unless told otherwise.
class HttpServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;
        std::size_t ioThreads = 2;
        std::size_t maxConnections = 10000;
        std::size_t maxPerAddress = 256;
        std::chrono::milliseconds headerTimeout{5000};
        std::chrono::milliseconds bodyTimeout{15000};
        std::chrono::milliseconds idleTimeout{5000};
        std::chrono::milliseconds writeTimeout{5000};
        // A reply beyond 64 KiB (the page's files) may take longer to be
        // read: its write deadline grows by its size at this rate (bytes a
        // second), so a phone on a slow link still gets the whole of it.
        std::size_t slowestReader = 16 * 1024;
        std::size_t maxBodyBytes = 96 * 1024;
        std::size_t maxHeaderBytes = 16 * 1024;
        // TLS when a certificate is given.
        std::optional<std::string> cert;
        std::optional<std::string> key;
        std::string tlsCiphers;            // TLS 1.2 suites (OpenSSL's list); empty: kDefaultCiphers
        std::string tlsMinVersion = "1.2"; // or "1.3"
    };

    // Forward secrecy (ECDHE) and authenticated encryption (GCM, ChaCha20-Poly1305) only.
    static constexpr const char* kDefaultCiphers =
        "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
        "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

    // Throws std::runtime_error when the TLS pair or policy cannot be used.
    HttpServer(Options options, HttpHandler& handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the listening socket; returns the port (useful with port 0).
    // Throws std::runtime_error when the address cannot be bound.
    int bind();
    // Serves until stop(), on ioThreads threads (this one among them), then
    // lets the requests in flight finish and returns.
    void run();
    // Stops accepting and closes idle connections; the others close after
    // their reply. Safe from any thread, before run() too.
    void stop();

    // Until stop() has closed the listener and told every connection (tests
    // wait for it instead of sleeping); false if not within `limit`.
    [[nodiscard]] bool waitUntilStopping(std::chrono::milliseconds limit) const;

    // Until fewer than `n` connections are open; false if not within `limit`.
    [[nodiscard]] bool waitUntilFewer(std::size_t n, std::chrono::milliseconds limit) const;

    [[nodiscard]] std::size_t connections() const;
    [[nodiscard]] bool tls() const { return options_.cert.has_value(); }

    struct Impl;

private:
    Options options_;
    std::unique_ptr<Impl> impl_;
};

} // namespace glintway::server
