#pragma once

// HTTP through libcurl for the desktop and the headless game.
//
// Implemented:
//  - GET, POST and PUT with headers and a body, over http and https (TLS
//    verified by libcurl's defaults), no redirects followed
//  - timeouts for the connection and the whole exchange, a cap on the answer
//  - every transfer on one worker thread (a curl multi handle); answers
//    wait for deliver() on the caller's thread
// Missing:
//  - cookies, proxies beyond libcurl's environment, streaming bodies

#include "engine/HttpClient.hpp"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class CurlHttpClient final : public HttpClient {
public:
    struct Options {
        // A longer answer is cut off and reported as no answer.
        std::size_t maxResponseBytes = 1024 * 1024;
        std::string userAgent = "glintway";
    };

    CurlHttpClient();
    explicit CurlHttpClient(Options options);
    // Stops the worker; transfers under way are dropped unanswered.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(Request request, Callback done) override;
    void deliver() override;
    [[nodiscard]] std::size_t pending() const override;

private:
    struct Transfer;
    struct Finished {
        Callback done;
        Response response;
    };

    void run();
    void start(std::unique_ptr<Transfer> transfer);
    void finish(Transfer* transfer, int result);

    Options options_;
    void* multi_ = nullptr; // CURLM*, used by the worker only (wakeup aside)
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<Transfer>> incoming_;
    std::vector<Finished> finished_;
    std::vector<std::unique_ptr<Transfer>> running_; // the worker's own
    std::size_t pending_ = 0;                        // sent, not yet delivered (main thread)
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

} // namespace engine
