#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// HTTP as the game uses it: a request goes out at once and never blocks the
// caller; its answer waits until deliver(), which runs the callbacks on the
// calling thread. In the game the world calls deliver() at a stage of its
// own in every step (World::addHttpClient: stage 2, right after the input,
// before the clocks and any component), so answers reach components on the
// main thread, never from a network thread, and a frame never waits for the
// network. deliver() with nothing pending must stay cheap: it runs 240 times
// a second.
//
// Implementations: libcurl on a worker thread (desktop and headless), the
// browser's fetch (web build), and a scripted one for tests whose answers
// come after a number of steps (platform/headless/ScriptedHttpClient).
class HttpClient {
public:
    struct Request {
        std::string method = "GET"; // GET, POST, PUT
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The whole exchange, and the connection alone.
        double timeoutSeconds = 10.0;
        double connectTimeoutSeconds = 5.0;
    };

    struct Response {
        // The HTTP status; 0 when no answer came (no connection, a timeout,
        // an answer too large), with `error` saying why.
        int status = 0;
        std::string body;
        std::string error;
        // Header names in lower case.
        std::vector<std::pair<std::string, std::string>> headers;

        [[nodiscard]] bool answered() const noexcept { return status != 0; }
        [[nodiscard]] std::optional<std::string> header(const std::string& lowerCaseName) const {
            for (const auto& [name, value] : headers) {
                if (name == lowerCaseName) {
                    return value;
                }
            }
            return std::nullopt;
        }
    };

    using Callback = std::function<void(Response)>;

    virtual ~HttpClient() = default;

    // Starts the request; `done` runs inside a later deliver(). Callbacks of
    // requests still under way when the client is destroyed never run.
    virtual void send(Request request, Callback done) = 0;
    // Runs the callbacks of the requests that ended since the last call.
    virtual void deliver() = 0;
    // Requests sent whose callbacks have not run yet.
    [[nodiscard]] virtual std::size_t pending() const = 0;
};

} // namespace engine
