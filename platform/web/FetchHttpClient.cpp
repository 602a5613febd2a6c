/*
 * Sends HTTP requests through the browser and holds their answers until the game asks for them. A
 * request's strings move into a heap object that travels with the fetch as its user data; the
 * browser's callback turns the result into a response, queues it in the shared state and frees
 * that object. The shared state is reference-counted, so a callback can still run after the client
 * is destroyed.
 */
#include "platform/web/FetchHttpClient.hpp"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace engine {

namespace {

// One fetch under way: what it sends must live until it ends.
struct Transfer {
    std::shared_ptr<FetchHttpClient::Shared> shared;
    HttpClient::Callback done;
    std::string url;
    std::string body;
    // Names and values alternate. The pointers in headers lead into these strings, so this vector
    // must not change once they are taken.
    std::vector<std::string> headerTexts;
    std::vector<const char*> headers;
};

std::string trimmed(std::string s) {
    // Taking the character as unsigned matters: isspace is undefined for negative values. This
    // trimming also removes the carriage return left at the end of a header line.
    const auto notSpace = [](unsigned char c) {
        return !std::isspace(c);
    };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

void finish(emscripten_fetch_t* fetch, bool answered) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    HttpClient::Response r;
    r.status = answered ? static_cast<int>(fetch->status) : 0;
    if (r.status != 0) {
        if (fetch->data != nullptr && fetch->numBytes > 0) {
            r.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
        const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
        // One byte more than the length, for the terminator; the resize below cuts the string back
        // to the text.
        std::string all(length + 1, '\0');
        emscripten_fetch_get_response_headers(fetch, all.data(), all.size());
        all.resize(std::strlen(all.c_str()));
        std::size_t start = 0;
        while (start < all.size()) {
            const auto end = all.find('\n', start);
            const std::string line =
                all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? all.size() : end + 1;
            // Splits at the first colon, so a value may hold colons itself: "Content-Type:
            // text/html" becomes "content-type" and "text/html". Lines without a name are skipped.
            if (const auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
                std::string name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                r.headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
            }
        }
    } else {
        r.error = fetch->statusText[0] != '\0' ? std::string(fetch->statusText) : std::string("no answer");
    }
    // With the client gone, the callback is destroyed along with the transfer and is not called.
    if (t->shared->alive) {
        t->shared->finished.push_back({std::move(t->done), std::move(r)});
    }
    delete t;
    emscripten_fetch_close(fetch);
}

// The browser calls the error handler for an answer outside 200..299 too;
// a status says an answer came.
void onSuccess(emscripten_fetch_t* fetch) {
    finish(fetch, true);
}
void onError(emscripten_fetch_t* fetch) {
    finish(fetch, fetch->status != 0);
}

} // namespace

FetchHttpClient::FetchHttpClient() : shared_(std::make_shared<Shared>()) {}

FetchHttpClient::~FetchHttpClient() {
    shared_->alive = false;
}

void FetchHttpClient::send(Request request, Callback done) {
    auto* t = new Transfer{shared_, std::move(done), std::move(request.url), std::move(request.body), {}, {}};
    for (auto& [name, value] : request.headers) {
        t->headerTexts.push_back(std::move(name));
        t->headerTexts.push_back(std::move(value));
    }
    // A second pass, because growing headerTexts moves its strings, and a short string keeps its
    // characters inside itself. Pointers taken during the first loop could dangle.
    for (const std::string& h : t->headerTexts) {
        t->headers.push_back(h.c_str());
    }
    t->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, request.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // Zero or less becomes 1 ms, since XMLHttpRequest takes a timeout of 0 as no timeout.
    attr.timeoutMSecs = static_cast<unsigned long>(std::max(request.timeoutSeconds, 0.001) * 1000.0);
    attr.requestHeaders = t->headers.data();
    if (!t->body.empty()) {
        attr.requestData = t->body.data();
        attr.requestDataSize = t->body.size();
    }
    attr.userData = t;
    attr.onsuccess = &onSuccess;
    attr.onerror = &onError;
    // Taken off again in deliver, so pending also counts answers that wait in finished.
    ++shared_->pending;
    emscripten_fetch(&attr, t->url.c_str());
}

void FetchHttpClient::deliver() {
    std::vector<Finished> ready;
    // Callbacks may send again or cause new answers; those go to the shared vector, not the one
    // being walked.
    ready.swap(shared_->finished);
    shared_->pending -= std::min(shared_->pending, ready.size());
    for (Finished& f : ready) {
        if (f.done) {
            f.done(std::move(f.response));
        }
    }
}

std::size_t FetchHttpClient::pending() const {
    return shared_->pending;
}

} // namespace engine
