/*
 * Runs HTTP transfers on one worker thread and hands the answers back on the thread that asks for
 * them. send() queues a request and wakes the worker, which starts it on a libcurl multi handle,
 * collects the answer through callbacks and queues the result; deliver() then calls the requesters
 * back. The mutex guards the two queues and the pending count, while the running transfers belong
 * to the worker alone. A transfer that fails, even before it starts, still produces a result, so
 * its callback is answered and the count falls.
 */
#include "platform/curl/CurlHttpClient.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <utility>

namespace engine {

namespace {

// libcurl's global set-up is not safe to race; once for the process, never
// undone (other clients may still run).
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Limits the time to 1 ms up to one hour: 2.5 becomes 2500, and 0 becomes 1. The lower bound
// matters because libcurl reads a timeout of 0 as its default, which for the whole exchange means
// no limit.
long milliseconds(double seconds) {
    return static_cast<long>(std::clamp(seconds, 0.001, 3600.0) * 1000.0);
}

std::string trimmed(std::string s) {
    // Takes an unsigned char because std::isspace is undefined for negative char values.
    const auto notSpace = [](unsigned char c) {
        return !std::isspace(c);
    };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

} // namespace

// One request with everything libcurl points into while it runs. It is held by unique_ptr, so its
// address stays the same as it moves between the queues. The easy handle must be off the multi
// handle before this is destroyed.
struct CurlHttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Request request;
    Callback done;
    Response response;
    std::size_t limit = 0;
    bool overflow = false;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        // An answer of exactly the limit passes: with a limit of 10 and 8 bytes held, 2 more are
        // taken but 3 are refused.
        if (t->response.body.size() + n > t->limit) {
            t->overflow = true;
            return 0; // ends the transfer with a write error
        }
        t->response.body.append(data, n);
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        const std::string line(data, n);
        if (line.starts_with("HTTP/")) {
            t->response.headers.clear(); // a new answer (after a 100 Continue)
        } else if (const auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
            // Names are stored in lower case, so "Content-Type: text/html" is kept as
            // "content-type" and "text/html". Repeated names stay separate entries, and headers
            // after the 64th are dropped.
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (t->response.headers.size() < 64) {
                t->response.headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
            }
        }
        // Any other count would make libcurl abort the transfer, so ignored lines are reported as
        // consumed too.
        return n;
    }
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {
    initialiseCurl();
    multi_ = curl_multi_init();
    // Started last, because run() uses the multi handle and the other members at once.
    worker_ = std::thread([this] { run(); });
}

CurlHttpClient::~CurlHttpClient() {
    // Set before the wakeup, so the woken worker sees it and leaves its loop. The multi handle may
    // be freed only after the join, when the worker has let go of it.
    stop_ = true;
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::send(Request request, Callback done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    t->limit = options_.maxResponseBytes;
    {
        const std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(t));
        ++pending_;
    }
    // libcurl allows this call from another thread. A wakeup sent while the worker is not polling
    // makes its next poll return at once, so the request does not wait.
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlHttpClient::deliver() {
    std::vector<Finished> ready;
    {
        const std::lock_guard lock(mutex_);
        // The answers are taken out under the lock but called without it, since a callback may
        // call send(), which locks the same mutex. Results that arrive meanwhile wait for the next
        // deliver().
        ready.swap(finished_);
        pending_ -= ready.size();
    }
    for (Finished& f : ready) {
        if (f.done) {
            f.done(std::move(f.response));
        }
    }
}

std::size_t CurlHttpClient::pending() const {
    const std::lock_guard lock(mutex_);
    return pending_;
}

void CurlHttpClient::start(std::unique_ptr<Transfer> t) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        t->response.error = "libcurl could not make a transfer";
        const std::lock_guard lock(mutex_);
        finished_.push_back({std::move(t->done), std::move(t->response)});
        return;
    }
    t->easy = easy;
    const Request& r = t->request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    // Only the web's own protocols, and an answer where it was asked.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(r.timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(r.connectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    for (const auto& [name, value] : r.headers) {
        std::string line = name;
        line.append(": ").append(value);
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    // No "Expect: 100-continue" pause before a body.
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    if (r.method == "POST" || r.method == "PUT") {
        // The size must be set before the body is copied; otherwise libcurl measures it as a C
        // string and stops at the first zero byte. Setting the body also selects POST, so PUT only
        // has to replace the method's name.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
        if (r.method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        }
    } else if (r.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        t->response.error = "libcurl could not start the transfer";
        const std::lock_guard lock(mutex_);
        finished_.push_back({std::move(t->done), std::move(t->response)});
        return;
    }
    running_.push_back(std::move(t));
}

// Turns a completed transfer into a result. An HTTP error such as 404 is still an answer and keeps
// its status and body; status 0 with an error text means that no usable answer came.
void CurlHttpClient::finish(Transfer* t, int result) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    const auto code = static_cast<CURLcode>(result);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = static_cast<int>(status);
    } else {
        t->response.status = 0;
        t->response.body.clear();
        // Checked first, because libcurl itself would report only a failed write.
        if (t->overflow) {
            t->response.error = "the answer is larger than " + std::to_string(t->limit) + " bytes";
        } else {
            t->response.error = t->error[0] != '\0' ? std::string(t->error) : curl_easy_strerror(code);
        }
    }
    const auto it =
        std::find_if(running_.begin(), running_.end(), [t](const auto& p) { return p.get() == t; });
    if (it == running_.end()) {
        return;
    }
    std::unique_ptr<Transfer> owned = std::move(*it);
    running_.erase(it);
    const std::lock_guard lock(mutex_);
    finished_.push_back({std::move(owned->done), std::move(owned->response)});
}

void CurlHttpClient::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    while (!stop_) {
        std::deque<std::unique_ptr<Transfer>> fresh;
        {
            const std::lock_guard lock(mutex_);
            fresh.swap(incoming_);
        }
        // Runs without the lock, since start() takes it itself when a transfer cannot be made.
        for (auto& t : fresh) {
            start(std::move(t));
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                char* own = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &own);
                if (own != nullptr) {
                    // The result is read before the call because finish() removes the handle,
                    // after which the message is no longer valid.
                    finish(reinterpret_cast<Transfer*>(own), static_cast<int>(message->data.result));
                }
            }
        }
        // Sleeps until a socket is ready, a transfer times out or send() wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // libcurl wants each easy handle removed from the multi handle before it is cleaned up, which
    // clearing the list does.
    for (auto& t : running_) {
        curl_multi_remove_handle(multi, t->easy);
    }
    running_.clear();
}

} // namespace engine
