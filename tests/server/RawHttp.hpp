#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glintway::server::test {

// One TCP connection to a loopback server, written and read by hand: for
// what an HTTP library hides (pipelining, HTTP/1.0, chunked bodies, slow or
// silent clients, connections from several addresses). Every wait is
// bounded and ends on the event itself (poll), never on a sleep.
class RawHttp {
public:
    struct Response {
        int status = 0;
        unsigned version = 11;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool keepAlive = true;
        [[nodiscard]] std::string header(std::string_view name) const;
    };

    // From `source` (any 127.x.y.z), to 127.0.0.1:port. Throws std::runtime_error.
    explicit RawHttp(int port, const std::string& source = "127.0.0.1");
    ~RawHttp();
    RawHttp(const RawHttp&) = delete;
    RawHttp& operator=(const RawHttp&) = delete;
    RawHttp(RawHttp&& other) noexcept;

    // false when the server has closed the connection.
    bool send(std::string_view bytes);
    // The next response (an interim 100 Continue included); none if the
    // connection closed or `limit` passed first.
    [[nodiscard]] std::optional<Response> read(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Until the server closes the connection: how long that took, or none
    // within `limit`. Bytes that come meanwhile are dropped.
    [[nodiscard]] std::optional<std::chrono::milliseconds> waitClosed(std::chrono::milliseconds limit);
    [[nodiscard]] int fd() const { return fd_; }

    // A GET of `target` as HTTP/1.1.
    [[nodiscard]] static std::string get(const std::string& target, const std::string& extra = {});

    // Raises this process's open-file limit to the most it may have (tests
    // that hold thousands of connections).
    static void raiseFileLimit();

private:
    int fd_ = -1;
    std::string buffer_;
};

} // namespace glintway::server::test
