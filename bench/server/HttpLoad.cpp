/*
 * Measures HTTP servers by keeping a fixed set of connections busy until a deadline. run() starts
 * the connections on one io_context and lends it several threads; a connection then cycles through
 * connect, send, receive and answered, where the completion of one step starts the next. An error
 * leads through a short pause back to connect. Tallies stay inside the connections while the
 * threads run and are merged only after the join, so they need no lock.
 */
#include "HttpLoad.hpp"

// Boost 1.74's Asio needs std::exchange before its own headers in C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace glintway::server::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A status that never came, or a run of no length, gives 0 rather than a division by zero.
double HttpLoad::Result::perSecond(int status) const {
    const auto it = statuses.find(status);
    return it == statuses.end() || seconds <= 0 ? 0.0 : static_cast<double>(it->second) / seconds;
}

// Needs latenciesMs sorted, as run() leaves it, and q from 0 to 1. The index is cut down, not
// rounded: with 100 samples, 0.99 * 99 = 98.01 reads element 98.
double HttpLoad::Result::percentile(double q) const {
    if (latenciesMs.empty()) {
        return 0.0;
    }
    return latenciesMs[static_cast<std::size_t>(q * static_cast<double>(latenciesMs.size() - 1))];
}

namespace {

// Read by the load's threads at once and not changed while they run; the options are held by
// reference and must outlive the run.
struct Shared {
    const HttpLoad::Options& options;
    Clock::time_point end;
};

// Must be owned by a shared_ptr before start(), since the handlers keep it alive through
// shared_from_this. Socket and timer share one strand, so its handlers never overlap, whichever
// thread runs them.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::io_context& ioc, Shared& shared, int index)
        : socket_(asio::make_strand(ioc)), timer_(socket_.get_executor()), shared_(shared), index_(index) {}

    void start() { connect(); }
    // Each connection counts for itself (a shared lock would be the load's
    // own bottleneck); the counts are added up at the end.
    HttpLoad::Result result;

private:
    void connect() {
        // Returning without a new asynchronous step is how a connection ends.
        if (Clock::now() >= shared_.end) {
            return;
        }
        boost::system::error_code ec;
        socket_.close(ec);
        socket_.open(tcp::v4(), ec);
        const auto source =
            asio::ip::make_address_v4(fmt::format("127.4.{}.{}", (index_ / 250) % 250, index_ % 250 + 1));
        socket_.bind(tcp::endpoint(source, 0), ec);
        const int port =
            shared_.options.ports[static_cast<std::size_t>(index_) % shared_.options.ports.size()];
        socket_.async_connect(
            tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
            [self = shared_from_this()](const boost::system::error_code& e) {
                if (e) {
                    self->fail();
                    return;
                }
                self->socket_.set_option(tcp::no_delay(true));
                self->send();
            });
    }

    void fail() {
        ++result.failures;
        // Without the pause a refusing server would be retried in a tight loop.
        timer_.expires_after(std::chrono::milliseconds(10));
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->connect(); });
    }

    void send() {
        if (Clock::now() >= shared_.end) {
            return;
        }
        // asio::buffer only points at the text, so it lives in a member until the write completes.
        // n_ runs on across reconnects, so no request number is used twice.
        request_.clear();
        pending_ = std::max(1, shared_.options.pipeline);
        for (int i = 0; i < pending_; ++i) {
            request_ += shared_.options.request(index_, n_++);
        }
        // Taken once a batch: a later pipelined answer's latency includes the wait for those
        // before it.
        started_ = Clock::now();
        asio::async_write(socket_, asio::buffer(request_),
                          [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
                              if (e) {
                                  return self->fail();
                              }
                              self->receive();
                          });
    }

    void receive() {
        // Only the message is reset; buffer_ may already hold the start of the next pipelined
        // answer.
        response_ = {};
        http::async_read(socket_, buffer_, response_,
                         [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
                             if (e) {
                                 return self->fail();
                             }
                             self->answered();
                         });
    }

    void answered() {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        const int status = static_cast<int>(response_.result_int());
        // Later answers are left out, so the counts match the time that run() divides by.
        if (Clock::now() <= shared_.end) {
            ++result.answered;
            ++result.statuses[status];
            result.latenciesMs.push_back(ms);
        }
        if (--pending_ > 0 && response_.keep_alive()) {
            return receive(); // the next answer of the pipeline
        }
        const bool again = response_.keep_alive();
        // Decided by the last answer read. A missing Retry-After waits 1 s; 0, or text that is not
        // a number, sends again at once.
        int wait = 0;
        if (shared_.options.honourRetryAfter && (status == 503 || status == 429)) {
            const auto after = response_[http::field::retry_after];
            wait = after.empty() ? 1 : std::max(0, std::atoi(std::string(after).c_str()));
        }
        auto next = [self = shared_from_this(), again] {
            if (again) {
                self->send();
            } else {
                self->connect();
            }
        };
        if (wait > 0) {
            timer_.expires_after(std::chrono::seconds(wait));
            timer_.async_wait([next](const boost::system::error_code&) { next(); });
        } else {
            next();
        }
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    Shared& shared_;
    int index_;
    std::uint64_t n_ = 0;
    int pending_ = 0;
    std::string request_;
    beast::flat_buffer buffer_;
    http::response<http::string_body> response_;
    Clock::time_point started_;
};

} // namespace

// options.request is called from several threads at once when options.threads is above 1, and
// ports must not be empty.
HttpLoad::Result HttpLoad::run(const Options& options) {
    asio::io_context ioc;
    Shared shared{options, Clock::now() + options.duration};
    const auto start = Clock::now();
    std::vector<std::shared_ptr<Connection>> connections;
    for (int c = 0; c < options.connections; ++c) {
        connections.push_back(std::make_shared<Connection>(ioc, shared, c));
        connections.back()->start();
    }
    // Timers of Retry-After may outlast the run: stop at its end.
    asio::steady_timer stop(ioc);
    // This pending timer also keeps run() going half a second past the end, even when the
    // connections have finished.
    stop.expires_at(shared.end + std::chrono::milliseconds(500));
    stop.async_wait([&](const boost::system::error_code&) { ioc.stop(); });
    std::vector<std::thread> threads;
    // The calling thread serves too: 4 threads means three started here.
    for (int t = 1; t < std::max(1, options.threads); ++t) {
        threads.emplace_back([&] { ioc.run(); });
    }
    ioc.run();
    for (auto& t : threads) {
        t.join();
    }
    Result r;
    for (const auto& c : connections) {
        r.answered += c->result.answered;
        r.failures += c->result.failures;
        for (const auto& [status, n] : c->result.statuses) {
            r.statuses[status] += n;
        }
        r.latenciesMs.insert(r.latenciesMs.end(), c->result.latenciesMs.begin(), c->result.latenciesMs.end());
    }
    // The half second of grace is cut off: a 3000 ms load counts as about 3.0 s, not 3.5.
    r.seconds = std::chrono::duration<double>(std::min(Clock::now(), shared.end) - start).count();
    std::sort(r.latenciesMs.begin(), r.latenciesMs.end());
    return r;
}

} // namespace glintway::server::bench
