#pragma once

// HTTP for tests of the game's own logic: every answer is scripted, and it
// comes after a number of steps of game time, never of wall time.
//
// Implemented:
//  - answers by method and path (the address after its host, with its
//    query): an exact path, or a prefix ending in "*"; "" as the method
//    matches any. An answer for one request (once, used in order) goes
//    before the rule that stands (always); a rule may also make its answer
//    from the request
//  - a status, headers, a body; or no answer at all (status 0 and an error,
//    as a timeout or a refused connection)
//  - delays in steps: one step is one deliver() (the world calls it once a
//    step); an answer with a delay of n comes at the n-th deliver() after
//    the send (at least the next one: never inside send())
//  - every request seen, with the step it was sent at
//  - a request no script answers fails visibly: it is answered "no scripted
//    answer for METHOD PATH" (status 0), kept in unmatched() and logged as an
//    error, so a test that checks the log or unmatched() sees it
// Missing:
//  - the network: nothing leaves the process

#include "engine/HttpClient.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class ScriptedHttpClient final : public HttpClient {
public:
    struct Answer {
        // 0: no answer came (see `error`).
        int status = 200;
        std::string body;
        // Names in lower case, as a real client gives them.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string error;
        // Steps until it comes (0 is as 1: the next deliver()).
        std::uint64_t afterSteps = 1;

        // A JSON body with the server's content type.
        [[nodiscard]] static Answer json(int status, std::string body, std::uint64_t afterSteps = 1);
        // No answer: a connection refused, a timeout.
        [[nodiscard]] static Answer none(std::string error, std::uint64_t afterSteps = 1);
    };
    using Maker = std::function<Answer(const Request&)>;

    struct Seen {
        Request request;
        // The path and query after the host.
        std::string path;
        // deliver() calls before the send.
        std::uint64_t step = 0;
    };

    // Answers every request of `method` on `path` with `answer`, unless one
    // of once() is waiting for it.
    void always(std::string method, std::string path, Answer answer);
    void always(std::string method, std::string path, Maker maker);
    // Answers the next request of `method` on `path` (queued in order).
    void once(std::string method, std::string path, Answer answer);
    // Every rule and waiting answer gone (what was sent still comes).
    void clear();

    [[nodiscard]] const std::vector<Seen>& requests() const { return seen_; }
    // How many requests of `method` on `path` (a rule's pattern) were sent.
    [[nodiscard]] std::size_t count(const std::string& method, const std::string& path) const;
    [[nodiscard]] const std::vector<Seen>& unmatched() const { return unmatched_; }
    // deliver() calls so far.
    [[nodiscard]] std::uint64_t steps() const { return step_; }

    void send(Request request, Callback done) override;
    void deliver() override;
    [[nodiscard]] std::size_t pending() const override { return inFlight_.size(); }

    // The path and query of an address ("/v1/daily" of "http://h:1/v1/daily").
    [[nodiscard]] static std::string pathOf(const std::string& url);
    [[nodiscard]] static bool matches(const std::string& method, const std::string& pattern,
                                      const Seen& seen);

private:
    struct Rule {
        std::string method;
        std::string path;
        Maker maker;
    };
    struct InFlight {
        std::uint64_t due = 0;
        std::uint64_t order = 0;
        Callback done;
        Response response;
    };

    std::deque<Rule> once_;
    std::vector<Rule> always_;
    std::vector<Seen> seen_;
    std::vector<Seen> unmatched_;
    std::vector<InFlight> inFlight_;
    std::uint64_t step_ = 0;
    std::uint64_t order_ = 0;
};

} // namespace engine
