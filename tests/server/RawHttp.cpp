/*
 * Speaks HTTP over a bare blocking socket: requests go out as the exact bytes given, and Beast's
 * parser turns what comes back into a Response. Received bytes pass through buffer_, which
 * outlives a single read, so pipelined responses can arrive together and still be handed out one
 * by one. Waits for input go through readable(), which measures against a fixed deadline, so a
 * server that trickles bytes cannot stretch a limit.
 */
#include "RawHttp.hpp"

#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace glintway::server::test {

namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

namespace {

// Until `fd` has bytes (or its close) to read; false when `deadline` passes first.
bool readable(int fd, Clock::time_point deadline) {
    // The time left is worked out again on each round, so a poll cut short by a signal does not
    // restart the wait. Part milliseconds are dropped: 0.9 ms left counts as 0 and ends it. A
    // hangup or error also makes poll return above 0, and the recv that follows reports it.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            return true;
        }
    }
}

} // namespace

// Header names match whatever their case. With a repeated header the first one wins, and a missing
// one gives the same empty string as an empty value.
std::string RawHttp::Response::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (beast::iequals(k, beast::string_view(name.data(), name.size()))) {
            return v;
        }
    }
    return {};
}

RawHttp::RawHttp(int port, const std::string& source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw std::runtime_error("no socket (raise the open-file limit)");
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    // Port 0 in `from` leaves the local port to the kernel. The default address needs no bind, as
    // connect picks a local address itself.
    if (source != "127.0.0.1" && ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot bind to " + source);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot connect to the server");
    }
    // Without this, Nagle's algorithm could hold back a small write until earlier bytes are
    // acknowledged, which would upset tests that send a request in pieces.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawHttp::~RawHttp() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

RawHttp::RawHttp(RawHttp&& other) noexcept : fd_(other.fd_), buffer_(std::move(other.buffer_)) {
    // Without this both objects would close the same descriptor, and the second close could hit
    // one opened since.
    other.fd_ = -1;
}

bool RawHttp::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the whole test process.
        const auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        // The kernel may take only part of the bytes, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<RawHttp::Response> RawHttp::read(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    http::response_parser<http::string_body> parser;
    // A body over 16 MiB makes the parser fail, and read() then gives none.
    parser.body_limit(16 * 1024 * 1024);
    for (;;) {
        // Feed what is buffered; keep what belongs to the next response.
        while (!buffer_.empty() && !parser.is_done()) {
            beast::error_code ec;
            // One put may stop after the header, so the loop feeds the rest again for the body. If
            // two responses of 100 and 120 bytes arrive together, the first read erases 100 and
            // the next finds its 120 here without touching the socket.
            const auto used = parser.put(boost::asio::buffer(buffer_.data(), buffer_.size()), ec);
            // Not a failure: the parser lacks bytes to go on. Those it did not use stay in
            // buffer_, and the next recv appends to them.
            if (ec == http::error::need_more) {
                buffer_.erase(0, used);
                break;
            }
            if (ec) {
                return std::nullopt;
            }
            buffer_.erase(0, used);
            // With nothing used, the same bytes would be offered forever, so more input is fetched
            // first.
            if (used == 0) {
                break;
            }
        }
        // Checked before waiting, so a response already buffered is returned even if the limit is
        // zero.
        if (parser.is_done()) {
            const auto& res = parser.get();
            Response r;
            r.status = static_cast<int>(res.result_int());
            r.version = res.version();
            for (const auto& f : res) {
                r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            }
            r.body = res.body();
            r.keepAlive = res.keep_alive();
            return r;
        }
        if (!readable(fd_, deadline)) {
            return std::nullopt;
        }
        char chunk[16384];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // Closed: a body that runs to the close (HTTP/1.0) ends here.
            beast::error_code ec;
            // A body shorter than its Content-Length, or a close before any response, sets ec here
            // and gives none. Otherwise the message is complete, and the loop goes round once more
            // to return it.
            parser.put_eof(ec);
            if (!ec && parser.is_done()) {
                continue;
            }
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::chrono::milliseconds> RawHttp::waitClosed(std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    const auto deadline = start + limit;
    while (readable(fd_, deadline)) {
        char chunk[4096];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        // An error such as a reset counts as closed too, not just an orderly end.
        if (n <= 0) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        }
    }
    return std::nullopt;
}

// `extra` must be whole header lines, each ended by CRLF, because the last CRLF added here is the
// blank line that ends the request head.
std::string RawHttp::get(const std::string& target, const std::string& extra) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

void RawHttp::raiseFileLimit() {
    rlimit files{};
    // A process may raise its soft limit up to the hard one without privileges. A failure is
    // ignored, and then the constructor throws when sockets run out.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

} // namespace glintway::server::test
