/*
 * Serves HTTP/1 over plain TCP or TLS on a shared io_context. The listener accepts connections on
 * its own strand, counts them against the caps and gives each a Session, which reads a request,
 * passes it to the HttpHandler, writes the reply and starts over while the connection is kept. A
 * session's work stays on its strand, with one timer for whatever phase it is in; only the counts
 * and the session map are shared, under a mutex. Call bind() or run() first; stop() winds the
 * connections down, and run() returns when the last has ended.
 */
#include "server/HttpServer.hpp"

#include "server/ServerLog.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace glintway::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Names match without regard to case, and the first match wins. A header that is absent and one
// that is empty both give an empty view; the view points into this request.
std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (beast::iequals(k, beast::string_view(name.data(), name.size()))) {
            return v;
        }
    }
    return {};
}

namespace {

// Past the caps, this many more connections are read briefly (for probes);
// beyond them a connection is closed at once.
constexpr std::size_t kOverflow = 64;
// This also bounds the TLS goodbye in finish().
constexpr auto kLimitedTimeout = std::chrono::milliseconds(1000);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// A reply on its way: the message and the body it points into.
struct Outgoing {
    // The span holds a pointer and a length only, so the text it shows must stay in place until
    // the write has ended.
    http::response<http::span_body<const char>> message;
    std::string owned;
    std::shared_ptr<const std::string> shared;
};

// Hides the stream type, so plain and TLS connections can sit in one map and be wound down alike.
class SessionBase {
public:
    virtual ~SessionBase() = default;
    // The server stops: close if idle, else after the reply in flight.
    virtual void wind() = 0;
};

} // namespace

// What the listener and the connections share. The mutex guards the counts, the session map and
// `wound`; once serving, the acceptor and its timer are used on acceptStrand.
struct HttpServer::Impl {
    Impl(Options& o, HttpHandler& h) : options(o), handler(h) {}

    Options& options;
    HttpHandler& handler;
    asio::io_context ioc;
    std::optional<asio::ssl::context> ssl;
    // The acceptor and its pause on a strand of their own (stop() reaches them from any thread).
    asio::strand<asio::io_context::executor_type> acceptStrand = asio::make_strand(ioc);
    tcp::acceptor acceptor{acceptStrand};
    asio::steady_timer acceptPause{acceptStrand};
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    // The total and the per-address counts go up together in admit() and down together in leave().
    std::size_t total = 0;
    std::unordered_map<std::string, std::size_t> perAddress;
    // The pointers are weak, so the map keeps no connection alive; pending operations do that.
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    bool wound = false; // stop() has closed the listener and told every connection
    std::condition_variable windDone;
    std::condition_variable left; // a connection ended

    void accept();
    void onAccept(const boost::system::error_code& ec, tcp::socket socket);
    // Counts a new connection; false: past every cap, close it now.
    bool admit(const std::string& address, bool& limited);
    void leave(SessionBase* s, const std::string& address);
};

namespace {

// One connection. Each pending operation holds a shared_ptr to the session, so it lives while
// something is outstanding and is destroyed when nothing is. The stream's strand runs the handlers
// one at a time, which is why the members need no lock; calls from elsewhere are posted to it.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(HttpServer::Impl& server, Stream stream, std::string address, bool limited)
        : server_(server), stream_(std::move(stream)), timer_(stream_.get_executor()),
          address_(std::move(address)), limited_(limited) {}

    // The place is given back here and not in close(): a closed connection still counts until its
    // last handler has let go.
    ~Session() override { server_.leave(this, address_); }

    void start() {
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            readNext();
        } else {
            // The handshake runs under the head's deadline. As the state is not idle, wind() does
            // not cut it off; readNext() then sees closing_.
            state_ = State::head;
            arm(limited_ ? kLimitedTimeout : server_.options.headerTimeout);
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const boost::system::error_code& ec) {
                                        if (ec) {
                                            return self->close();
                                        }
                                        self->readNext();
                                    });
        }
    }

    void wind() override {
        // wind() is called from the listener's strand, so the work is posted to the session's own.
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->closing_ = true;
            if (self->state_ == State::idle) {
                self->close();
            }
        });
    }

private:
    // The state decides what a deadline or a stop means: an idle connection can be closed at once,
    // a paced one has a reply due, and one being processed gets a 503.
    enum class State { idle, head, body, processing, pacing, writing, closed };

    auto& socket() { return beast::get_lowest_layer(stream_); }

    // One deadline at a time; a stale wake-up (the phase moved on) is ignored.
    void arm(std::chrono::milliseconds limit) {
        // Cancelling cannot call back a wake-up already queued. If timer 7 has fired and the phase
        // moves to 8, its handler still carries 7 and does nothing.
        ++phase_;
        timer_.expires_after(limit);
        timer_.async_wait(
            [self = this->shared_from_this(), phase = phase_](const boost::system::error_code& ec) {
                if (!ec && phase == self->phase_) {
                    self->onDeadline();
                }
            });
    }

    void disarm() {
        ++phase_;
        timer_.cancel();
    }

    void onDeadline() {
        // Here the deadline is no failure: it is the moment the held reply is due.
        if (state_ == State::pacing) {
            return reply(std::move(paced_));
        }
        if (state_ == State::processing && request_) {
            // The answer did not come in time: say so, and drop it if it comes.
            HttpResponse busy =
                server_.handler.refusal(503, "busy", "the server could not answer in time; try again");
            busy.headers.emplace_back("Retry-After", "1");
            return reply(std::move(busy));
        }
        close(); // too slow to send its request, to read its reply, or idle
    }

    void close() {
        // Several paths may end here for one connection, such as a deadline and then the aborted
        // read; only the first acts.
        if (state_ == State::closed) {
            return;
        }
        // The state is set before the socket closes, so handlers that wake with an error find the
        // connection closed and send nothing.
        state_ = State::closed;
        disarm();
        boost::system::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
    }

    void readNext() {
        // The last request and its parser go first, so an idle connection holds neither.
        request_.reset();
        parser_.reset();
        if (closing_) {
            return close();
        }
        if (buffer_.size() > 0) {
            return readHead(); // pipelined: the next request is here already
        }
        if (buffer_.capacity() > 16 * 1024) {
            buffer_.shrink_to_fit(); // an idle connection keeps no body's room
        }
        // Only now is the connection idle: no byte of a next request has been seen, so stop() may
        // close it at once.
        state_ = State::idle;
        arm(limited_ ? kLimitedTimeout : server_.options.idleTimeout);
        // The first bytes are read apart from the head, so waiting for a request and sending one
        // have separate deadlines.
        stream_.async_read_some(
            buffer_.prepare(4096),
            [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                if (ec) {
                    return self->close();
                }
                // The bytes join the readable part of the buffer, where the header read looks
                // before it turns to the stream.
                self->buffer_.commit(n);
                self->readHead();
            });
    }

    void readHead() {
        state_ = State::head;
        started_ = Clock::now();
        // A parser serves one message only, so each request gets a new one, with its limits set
        // before it reads.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.maxHeaderBytes));
        parser_->body_limit(server_.options.maxBodyBytes);
        // One deadline for the whole head, counted from its first byte.
        arm(limited_ ? kLimitedTimeout : server_.options.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                                  std::size_t) { self->onHead(ec); });
    }

    void refuse(int status, const char* reason, std::string message) {
        if (!request_) {
            request_ = std::make_shared<HttpRequest>();
            request_->method = "-";
            request_->peer = address_;
            request_->started = started_;
        }
        request_->route = "refused";
        HttpResponse r = server_.handler.refusal(status, reason, std::move(message));
        r.close = true; // the stream cannot be trusted past a bad request
        reply(std::move(r));
    }

    // Settles a request from its head, in this order: a failed read, a body declared too large, an
    // answer the handler gives early, and only then the body.
    void onHead(const boost::system::error_code& ec) {
        if (ec == http::error::header_limit) {
            return refuse(431, "too_large", "the request's head is too large");
        }
        if (ec == http::error::body_limit) {
            return refuse(413, "too_large",
                          fmt::format("the body is larger than {} bytes", server_.options.maxBodyBytes));
        }
        if (ec) {
            // The client is gone, TLS broke or the session was closed: nobody is left to read a
            // refusal.
            if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
                ec == asio::error::eof || ec == asio::error::connection_reset ||
                ec.category() == asio::error::get_ssl_category() ||
                ec == asio::ssl::error::stream_truncated || state_ == State::closed) {
                return close();
            }
            return refuse(400, "bad_request", fmt::format("the request is not HTTP ({})", ec.message()));
        }
        auto& req = parser_->get();
        request_ = std::make_shared<HttpRequest>();
        request_->method = std::string(req.method_string());
        request_->target = std::string(req.target());
        request_->version = req.version();
        // Headers are copied in their order with repeats kept, as the request must outlive the
        // parser.
        for (const auto& f : req) {
            request_->headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
        }
        request_->peer = address_;
        request_->limited = limited_;
        request_->started = started_;
        keepAlive_ = req.keep_alive();
        const bool expectsContinue =
            beast::iequals(req[http::field::expect], beast::string_view("100-continue"));
        // The declared length is compared before the body is awaited, so the refusal can name both
        // sizes. A chunked body declares none and meets the parser's limit while it is read.
        if (const auto length = parser_->content_length(); length && *length > server_.options.maxBodyBytes) {
            return refuse(
                413, "too_large",
                fmt::format("the body has {} bytes, at most {}", *length, server_.options.maxBodyBytes));
        }
        // The handler may answer from the head alone. Without a body the reply goes out now; with
        // one, the body is either not asked for or read to its end first.
        if (auto early = server_.handler.onHead(*request_)) {
            if (parser_->is_done()) {
                return reply(std::move(*early));
            }
            if (expectsContinue) {
                // The client waits for a word before its body: it never comes.
                early->close = true;
                return reply(std::move(*early));
            }
            // Read and dropped, so the next request on the connection is read right.
            return readBody([self = this->shared_from_this(), r = std::move(*early)]() mutable {
                self->reply(std::move(r));
            });
        }
        if (parser_->is_done()) {
            return dispatch();
        }
        if (expectsContinue) {
            // The interim line is a write like any other, so it runs under the write deadline; the
            // body's time starts only after it.
            state_ = State::writing;
            arm(server_.options.writeTimeout);
            return asio::async_write(
                stream_, asio::buffer(kContinue.data(), kContinue.size()),
                [self = this->shared_from_this()](const boost::system::error_code& e, std::size_t) {
                    if (e) {
                        return self->close();
                    }
                    self->readBody([self] { self->dispatch(); });
                });
        }
        readBody([self = this->shared_from_this()] { self->dispatch(); });
    }

    // Reads the rest of the message and calls `next` only if it came whole. A broken body is
    // refused and a lost client closed, and then `next` is dropped uncalled, with any early reply
    // it holds.
    template <class Next>
    void readBody(Next next) {
        state_ = State::body;
        // One deadline for the whole body.
        arm(limited_ ? kLimitedTimeout : server_.options.bodyTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this(),
                          next = std::move(next)](const boost::system::error_code& ec, std::size_t) mutable {
                             if (ec == http::error::body_limit) {
                                 return self->refuse(413, "too_large", "the body is too large");
                             }
                             if (ec) {
                                 if (self->state_ == State::closed || ec == asio::error::operation_aborted ||
                                     ec == http::error::end_of_stream || ec == http::error::partial_message) {
                                     return self->close();
                                 }
                                 return self->refuse(
                                     400, "bad_request",
                                     fmt::format("the request's body is malformed ({})", ec.message()));
                             }
                             next();
                         });
    }

    void dispatch() {
        // State, deadline and number are in place before handle() is called, because the handler
        // may answer before it returns.
        state_ = State::processing;
        // release() moves the message out of the parser, which is not used again until readNext()
        // replaces it.
        request_->body = parser_->release().body();
        arm(request_->timeLimit);
        // The first request gets 1. If its deadline replies, the count becomes 2, and an answer
        // that still carries 1 no longer matches.
        const std::uint64_t which = ++requests_;
        auto respond = [self = this->shared_from_this(), which](HttpResponse r) {
            // The answer may come from another thread; posting it brings it to the strand before
            // any member is read. The captured pointer also keeps the session alive until the
            // answer arrives or is dropped.
            asio::post(self->stream_.get_executor(), [self, which, r = std::move(r)]() mutable {
                if (which == self->requests_ && self->state_ == State::processing) {
                    self->reply(std::move(r));
                }
            });
        };
        server_.handler.handle(request_, std::move(respond));
    }

    // The one way out for replies, refusals and held ones included. It may run twice for a paced
    // reply: once to hold it and once to write it.
    void reply(HttpResponse r) {
        if (state_ == State::closed) {
            return;
        }
        if (r.delay.count() > 0) {
            // Held back (a client that came back before its Retry-After):
            // the connection idles meanwhile, costing nothing.
            state_ = State::pacing;
            ++requests_;
            paced_ = std::move(r);
            // The wait is capped, so a delay of 8000 ms holds the reply for 5000.
            arm(std::min(paced_.delay, std::chrono::milliseconds(5000)));
            // Cleared only after arm() has read it; without this the second call would hold the
            // reply again.
            paced_.delay = std::chrono::milliseconds(0);
            return;
        }
        state_ = State::writing;
        ++requests_; // a late answer to this request is dropped
        // A connection past the caps gets one reply and is closed, as is any connection once the
        // server is stopping.
        const bool keep = keepAlive_ && !r.close && !closing_ && !limited_;
        // The body stays where it is (the reply's own, or one held elsewhere)
        // until it is written.
        auto out = std::make_shared<Outgoing>();
        // The body moves into its final place before the span is taken: a short string keeps its
        // characters inside the object, so a later move would leave the span pointing at the old
        // place.
        out->owned = std::move(r.body);
        out->shared = std::move(r.sharedBody);
        const std::string& payload = out->shared ? *out->shared : out->owned;
        auto& res = out->message;
        res.result(static_cast<http::status>(r.status));
        // 10 stands for HTTP/1.0; without a request the reply goes out as 1.1.
        res.version(request_ && request_->version == 10 ? 10 : 11);
        res.set(http::field::content_type, beast::string_view(r.contentType.data(), r.contentType.size()));
        // insert() adds and does not replace, so a header given twice is sent twice.
        for (const auto& [k, v] : r.headers) {
            res.insert(beast::string_view(k.data(), k.size()), beast::string_view(v.data(), v.size()));
        }
        res.keep_alive(keep);
        // 204 and 304 have no body and no length.
        if (r.status != 204 && r.status != 304) {
            res.body() = {payload.data(), payload.size()};
            // Sets Content-Length from the span, so the body has to be in place first.
            res.prepare_payload();
        }
        // This must follow prepare_payload(), or the length sent would be 0.
        if (request_ && request_->method == "HEAD") {
            res.body() = {}; // the length stays that of the body a GET would get
        }
        const std::size_t bytes = res.body().size();
        // Counted before it is written: whoever reads the reply, then the
        // metrics, finds it there.
        if (request_) {
            // The reply's own body was moved out above, so the size is passed beside it; for HEAD,
            // 204 and 304 it is 0.
            server_.handler.answered(*request_, r, bytes);
        }
        arm(writeTimeFor(bytes));
        http::async_write(
            stream_, out->message,
            [self = this->shared_from_this(), out, keep](const boost::system::error_code& ec, std::size_t) {
                if (ec || !keep) {
                    return self->finish(ec.failed());
                }
                self->readNext();
            });
    }

    // The write deadline of a reply of `bytes`: large ones get time by their size.
    [[nodiscard]] std::chrono::milliseconds writeTimeFor(std::size_t bytes) const {
        constexpr std::size_t kSmall = 64 * 1024;
        // At least 1, so a setting of 0 does not divide by zero.
        const std::size_t rate = std::max<std::size_t>(1, server_.options.slowestReader);
        // At 50000 bytes a second, a reply of 165536 bytes is 100000 past the small size and gets
        // 2000 ms more.
        const auto extra = bytes > kSmall ? (bytes - kSmall) * 1000 / rate : 0;
        return server_.options.writeTimeout + std::chrono::milliseconds(static_cast<std::int64_t>(extra));
    }

    // After the last reply: a TLS close_notify, then the close.
    void finish(bool failed) {
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            close();
        } else {
            // After a failed write the TLS stream cannot carry a goodbye, so the socket is closed
            // directly.
            if (failed || state_ == State::closed) {
                return close();
            }
            // The peer may not answer the close_notify; the deadline then closes the connection.
            arm(kLimitedTimeout);
            stream_.async_shutdown(
                [self = this->shared_from_this()](const boost::system::error_code&) { self->close(); });
        }
    }

    HttpServer::Impl& server_;
    Stream stream_;
    asio::steady_timer timer_;
    std::string address_;
    bool limited_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<HttpRequest> request_;
    // The reply held back while pacing; onDeadline() moves it out.
    HttpResponse paced_;
    State state_ = State::idle;
    // Raised by each arm() and disarm(), which makes earlier wake-ups stale.
    std::uint64_t phase_ = 0;
    // Raised by dispatch() and by each reply, so an answer can tell whether its request is still
    // open.
    std::uint64_t requests_ = 0;
    bool keepAlive_ = true;
    bool closing_ = false;
    Clock::time_point started_;
};

} // namespace

bool HttpServer::Impl::admit(const std::string& address, bool& limited) {
    std::lock_guard lock(mutex);
    // The lookup creates an entry of 0 for a new address, which is why a refusal has to erase it
    // below; otherwise refused addresses would fill the map.
    const std::size_t mine = perAddress[address];
    // With maxPerAddress at 10, an address's connections 1 to 10 are served in full, 11 to 74 are
    // limited, and the 75th is turned away.
    limited = total >= options.maxConnections || mine >= options.maxPerAddress;
    if (limited &&
        (total >= options.maxConnections + kOverflow || mine >= options.maxPerAddress + kOverflow)) {
        if (mine == 0) {
            perAddress.erase(address);
        }
        return false;
    }
    ++total;
    ++perAddress[address];
    return true;
}

void HttpServer::Impl::leave(SessionBase* s, const std::string& address) {
    std::lock_guard lock(mutex);
    sessions.erase(s);
    --total;
    auto it = perAddress.find(address);
    // An address leaves the map with its last connection, so the map holds only addresses that are
    // connected.
    if (it != perAddress.end() && --it->second == 0) {
        perAddress.erase(it);
    }
    left.notify_all();
}

// Only one accept is pending at a time; onAccept() asks for the next, and the chain ends once
// `stopping` is set.
void HttpServer::Impl::accept() {
    if (stopping) {
        return;
    }
    acceptor.async_accept(
        asio::make_strand(ioc),
        [this](const boost::system::error_code& ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::onAccept(const boost::system::error_code& ec, tcp::socket socket) {
    if (stopping || ec == asio::error::operation_aborted) {
        return;
    }
    if (ec) {
        // Out of descriptors, most likely: pause instead of spinning.
        ServerLog::error(fmt::format("accept: {}", ec.message()));
        acceptPause.expires_after(std::chrono::milliseconds(100));
        acceptPause.async_wait([this](const boost::system::error_code& e) {
            if (!e) {
                accept();
            }
        });
        return;
    }
    boost::system::error_code peerError;
    const auto peer = socket.remote_endpoint(peerError);
    // A peer may be gone before its address is read; such connections share one count under
    // "unknown".
    const std::string address = peerError ? std::string("unknown") : peer.address().to_string();
    bool limited = false;
    // After a yes here a Session must be made, since its destructor is what takes the count back.
    if (!admit(address, limited)) {
        boost::system::error_code ignored;
        socket.close(ignored);
        return accept();
    }
    socket.set_option(tcp::no_delay(true), peerError);
    std::shared_ptr<SessionBase> session;
    if (ssl) {
        auto s = std::make_shared<Session<beast::ssl_stream<tcp::socket>>>(
            *this, beast::ssl_stream<tcp::socket>(std::move(socket), *ssl), address, limited);
        session = s;
        {
            // The session is in the map before it starts, so stop() can find it; the lock is gone
            // by then, because leave() takes the same mutex.
            std::lock_guard lock(mutex);
            sessions.emplace(s.get(), s);
        }
        s->start();
    } else {
        auto s = std::make_shared<Session<tcp::socket>>(*this, std::move(socket), address, limited);
        session = s;
        {
            std::lock_guard lock(mutex);
            sessions.emplace(s.get(), s);
        }
        s->start();
    }
    accept();
}

// Impl refers to the member options_, not to the argument, which has been moved from. With a
// certificate set, the key must be set too. TLS is set up in full here, so a bad setting throws
// before anything listens.
HttpServer::HttpServer(Options options, HttpHandler& handler)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(options_, handler)) {
    // Without a certificate `ssl` stays empty, and onAccept() makes plain sessions.
    if (!options_.cert) {
        return;
    }
    auto& ctx = impl_->ssl.emplace(asio::ssl::context::tls_server);
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1 | asio::ssl::context::no_compression |
                    asio::ssl::context::single_dh_use);
    SSL_CTX* native = ctx.native_handle();
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    const int minimum = options_.tlsMinVersion == "1.3" ? TLS1_3_VERSION : TLS1_2_VERSION;
    // Any other text is an error, so a typing mistake does not quietly become 1.2.
    if (options_.tlsMinVersion != "1.2" && options_.tlsMinVersion != "1.3") {
        throw std::runtime_error(
            fmt::format("TLS versions from 1.2 or 1.3, not '{}'", options_.tlsMinVersion));
    }
    SSL_CTX_set_min_proto_version(native, minimum);
    const std::string ciphers = options_.tlsCiphers.empty() ? kDefaultCiphers : options_.tlsCiphers;
    // This list rules TLS 1.2 only; OpenSSL takes the 1.3 suites through a separate call.
    if (SSL_CTX_set_cipher_list(native, ciphers.c_str()) != 1) {
        throw std::runtime_error(fmt::format("no TLS suite this OpenSSL knows in '{}'", ciphers));
    }
    // TLS 1.3 suites are all forward-secret AEAD ones.
    SSL_CTX_set_ciphersuites(native,
                             "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    boost::system::error_code ec;
    ctx.use_certificate_chain_file(*options_.cert, ec);
    // The key is loaded only after the chain, so an error from the chain is not overwritten.
    if (!ec) {
        ctx.use_private_key_file(*options_.key, asio::ssl::context::pem, ec);
    }
    // Both files may load and still not belong together; then ec is empty and the message ends
    // after the key's path.
    if (ec || SSL_CTX_check_private_key(native) != 1) {
        throw std::runtime_error(fmt::format("cannot serve HTTPS with the certificate {} and the key {}{}",
                                             *options_.cert, *options_.key,
                                             ec ? ": " + ec.message() : std::string()));
    }
}

HttpServer::~HttpServer() {
    try {
        stop();
    } catch (const std::exception& e) {
        // Nothing is left to stop it with: the process is ending anyway.
        ServerLog::error(fmt::format("the HTTP face did not stop cleanly: {}", e.what()));
    }
}

int HttpServer::bind() {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(options_.host, ec);
    if (ec) {
        throw std::runtime_error(fmt::format("cannot listen on {}: no such address", options_.host));
    }
    const tcp::endpoint where(address, static_cast<unsigned short>(options_.port));
    auto& acceptor = impl_->acceptor;
    acceptor.open(where.protocol(), ec);
    if (!ec) {
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        acceptor.bind(where, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error(
            fmt::format("cannot listen on {} port {}: {}", options_.host, options_.port, ec.message()));
    }
    // Read back from the socket, because with port 0 the system picks one.
    return acceptor.local_endpoint().port();
}

void HttpServer::run() {
    if (!impl_->acceptor.is_open()) {
        bind();
    }
    // Posted before any thread runs: run() on an io_context returns at once when there is no work.
    asio::post(impl_->acceptStrand, [this] { impl_->accept(); });
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread serves too: 4 threads mean 3 extra, and 0 or 1
    // none.
    for (std::size_t i = 1; i < std::max<std::size_t>(1, options_.ioThreads); ++i) {
        threads.emplace_back([this] { impl_->ioc.run(); });
    }
    // Returns when no work is left, which is after the listener has closed and the sessions'
    // operations have ended.
    impl_->ioc.run();
    for (auto& t : threads) {
        t.join();
    }
}

void HttpServer::stop() {
    // Only the first call goes on. It returns without waiting; the waitUntil calls tell how far
    // the stop has come.
    if (impl_->stopping.exchange(true)) {
        return;
    }
    // onAccept() runs on this strand too, so a connection it was just adding is in the map by now,
    // and later ones see `stopping`.
    asio::post(impl_->acceptStrand, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->acceptPause.cancel();
        // Strong pointers are gathered under the lock but used without it: letting go of a last
        // one runs leave(), which locks the same mutex. For that reason `live` is also declared
        // before the second lock, which is then released first.
        std::vector<std::shared_ptr<SessionBase>> live;
        {
            std::lock_guard lock(impl_->mutex);
            for (auto& [p, weak] : impl_->sessions) {
                if (auto s = weak.lock()) {
                    live.push_back(std::move(s));
                }
            }
        }
        for (auto& s : live) {
            s->wind();
        }
        std::lock_guard lock(impl_->mutex);
        // Set last, so whoever sees it knows the listener is closed and the stop has been posted
        // to the connections.
        impl_->wound = true;
        impl_->windDone.notify_all();
    });
}

bool HttpServer::waitUntilStopping(std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->windDone.wait_for(lock, limit, [&] { return impl_->wound; });
}

bool HttpServer::waitUntilFewer(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    // Tested before sleeping, so a count already below n returns at once; n = 1 waits until no
    // connection is left.
    return impl_->left.wait_for(lock, limit, [&] { return impl_->total < n; });
}

std::size_t HttpServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->total;
}

} // namespace glintway::server
