#pragma once

// HTTP in the browser through emscripten_fetch (XMLHttpRequest underneath).
//
// Implemented:
//  - GET, POST and PUT with headers and a body; a timeout for the whole
//    exchange; the answer's status, body and the headers the server lets the
//    page read (CORS)
//  - answers kept until deliver(), which the game calls at a fixed point of
//    its step (the browser runs them between animation frames)
// Missing:
//  - a connection timeout of its own (the whole exchange's covers it), a cap
//    on the answer's size (the browser holds it)

#include "engine/HttpClient.hpp"

#include <memory>
#include <vector>

namespace engine {

class FetchHttpClient final : public HttpClient {
public:
    FetchHttpClient();
    // Answers that come later are dropped.
    ~FetchHttpClient() override;

    void send(Request request, Callback done) override;
    void deliver() override;
    [[nodiscard]] std::size_t pending() const override;

    struct Finished {
        Callback done;
        Response response;
    };
    // What the browser's callbacks fill; outlives this client while fetches run.
    struct Shared {
        bool alive = true;
        std::vector<Finished> finished;
        std::size_t pending = 0;
    };

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace engine
