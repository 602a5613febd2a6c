#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace glintway::server::bench {

// A closed-loop HTTP load of many keep-alive connections on a few threads
// (Boost.Asio and Beast): each connection sends a request, reads its answer,
// and sends the next, for a while. Connections come from many loopback
// addresses (127.4.x.y), as clients of a public server do.
class HttpLoad {
public:
    struct Options {
        std::vector<int> ports; // connection i goes to ports[i % size]
        int connections = 64;
        int threads = 4;
        std::chrono::milliseconds duration{3000};
        // The request connection `c` sends as its `n`-th: raw HTTP/1.1.
        std::function<std::string(int c, std::uint64_t n)> request;
        // After a 503 or 429, wait as Retry-After says (as the game does).
        bool honourRetryAfter = true;
        // Requests written at once on a connection (pipelined; 1: none).
        int pipeline = 1;
    };
    struct Result {
        std::uint64_t answered = 0;
        std::map<int, std::uint64_t> statuses;
        std::uint64_t failures = 0; // no answer (a closed connection, an error)
        double seconds = 0.0;
        std::vector<double> latenciesMs; // of answered requests, sorted
        [[nodiscard]] double perSecond(int status) const;
        [[nodiscard]] double percentile(double q) const;
    };

    [[nodiscard]] static Result run(const Options& options);
};

} // namespace glintway::server::bench
