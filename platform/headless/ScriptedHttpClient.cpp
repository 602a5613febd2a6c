/*
 * Plays a server from a list of rules. send() chooses the answer at once: first the earliest
 * waiting one-shot rule that matches, then the newest standing rule, else a failure that is logged
 * and kept. The answer becomes a response stamped with the step it is due and waits in inFlight_.
 * deliver() advances the step counter and runs the callbacks that have come due, so rules changed
 * after a send do not alter its answer.
 */
#include "platform/headless/ScriptedHttpClient.hpp"

#include "engine/Log.hpp"

#include <algorithm>

namespace engine {

ScriptedHttpClient::Answer ScriptedHttpClient::Answer::json(int status, std::string body,
                                                            std::uint64_t afterSteps) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.headers.emplace_back("content-type", "application/json");
    a.afterSteps = afterSteps;
    return a;
}

ScriptedHttpClient::Answer ScriptedHttpClient::Answer::none(std::string error, std::uint64_t afterSteps) {
    Answer a;
    a.status = 0;
    a.error = std::move(error);
    a.afterSteps = afterSteps;
    return a;
}

void ScriptedHttpClient::always(std::string method, std::string path, Answer answer) {
    // The maker returns a copy of the captured answer, so one rule can serve any number of
    // requests.
    always(std::move(method), std::move(path),
           [answer = std::move(answer)](const Request&) { return answer; });
}

void ScriptedHttpClient::always(std::string method, std::string path, Maker maker) {
    always_.push_back({std::move(method), std::move(path), std::move(maker)});
}

void ScriptedHttpClient::once(std::string method, std::string path, Answer answer) {
    once_.push_back({std::move(method), std::move(path), [answer = std::move(answer)](const Request&) {
                         return answer;
                     }});
}

// The record of requests and the step count stay as well, so count() still covers what came
// before.
void ScriptedHttpClient::clear() {
    once_.clear();
    always_.clear();
}

std::string ScriptedHttpClient::pathOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = url.find('/', from);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

bool ScriptedHttpClient::matches(const std::string& method, const std::string& pattern, const Seen& seen) {
    if (!method.empty() && method != seen.request.method) {
        return false;
    }
    if (pattern.ends_with('*')) {
        return seen.path.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    }
    return seen.path == pattern;
}

std::size_t ScriptedHttpClient::count(const std::string& method, const std::string& path) const {
    return static_cast<std::size_t>(
        std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return matches(method, path, s); }));
}

void ScriptedHttpClient::send(Request request, Callback done) {
    Seen seen{std::move(request), {}, step_};
    seen.path = pathOf(seen.request.url);
    Answer answer;
    const auto once = std::find_if(once_.begin(), once_.end(),
                                   [&](const Rule& r) { return matches(r.method, r.path, seen); });
    if (once != once_.end()) {
        // The maker has to run before the erase, which destroys the rule it belongs to.
        answer = once->maker(seen.request);
        once_.erase(once);
    } else if (const auto rule = std::find_if(always_.rbegin(), always_.rend(),
                                              [&](const Rule& r) { return matches(r.method, r.path, seen); });
               rule != always_.rend()) {
        // The latest rule for a pattern stands over earlier ones.
        answer = rule->maker(seen.request);
    } else {
        answer = Answer::none("no scripted answer for " + seen.request.method + " " + seen.path);
        logError("ScriptedHttpClient: " + answer.error);
        unmatched_.push_back(seen);
    }
    Response r;
    r.status = answer.status;
    r.body = std::move(answer.body);
    r.headers = std::move(answer.headers);
    r.error = std::move(answer.error);
    // deliver() raises step_ before it compares, so a send at step 5 with a delay of 3 is due at
    // 8, the third deliver() from then. The order number breaks ties between answers due together.
    inFlight_.push_back(
        {step_ + std::max<std::uint64_t>(answer.afterSteps, 1), order_++, std::move(done), std::move(r)});
    seen_.push_back(std::move(seen));
}

void ScriptedHttpClient::deliver() {
    ++step_;
    if (inFlight_.empty()) {
        return;
    }
    // The due ones out first: a callback may send again, and its answer
    // comes at a later step.
    std::vector<InFlight> due;
    for (auto it = inFlight_.begin(); it != inFlight_.end();) {
        if (it->due <= step_) {
            due.push_back(std::move(*it));
            it = inFlight_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const InFlight& a, const InFlight& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (InFlight& f : due) {
        // A request sent without a callback still leaves the queue; its response is dropped.
        if (f.done) {
            f.done(std::move(f.response));
        }
    }
}

} // namespace engine
