// The scripted HTTP client of the game's tests, and the world's HTTP stage
// it is delivered at: answers by method and path, after a number of steps,
// unmatched requests failing visibly; answers reaching components before
// their step, wherever they were made.

#include "platform/headless/ScriptedHttpClient.hpp"

#include "engine/Component.hpp"
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

using Answer = ScriptedHttpClient::Answer;

// Builds a request without sending it. The rules and the recorded requests below use only the part
// after the host, query included, so the host here just makes the URL complete.
HttpClient::Request get(const std::string& path, const std::string& method = "GET") {
    HttpClient::Request r;
    r.method = method;
    r.url = "http://127.0.0.1:8390" + path;
    return r;
}

class ScriptedHttpClientTest : public TestWorld {
protected:
    // Sends and keeps the answer when it comes.
    std::optional<HttpClient::Response>& send(const std::string& path, const std::string& method = "GET") {
        // Each slot is its own heap allocation, so the reference returned here and the pointer
        // held by the callback stay good when a later send() makes the vector grow.
        answers.emplace_back(std::make_unique<std::optional<HttpClient::Response>>());
        auto* slot = answers.back().get();
        http.send(get(path, method), [slot](HttpClient::Response r) { *slot = std::move(r); });
        return *slot;
    }

    ScriptedHttpClient http;
    std::vector<std::unique_ptr<std::optional<HttpClient::Response>>> answers;
};

TEST_F(ScriptedHttpClientTest, AnswersByMethodAndPathAfterTheirStepsOnceBeforeAlways) {
    // The fallback for this path: with the two once rules below used up by the first two requests,
    // only the third gets this answer, at step 3.
    http.always("GET", "/v1/daily", Answer::json(200, R"({"date":"2026-12-24"})", 3));
    http.always("GET", "/v1/boards/*", Answer::json(200, "{}"));
    // An empty method matches any method. This exact path also fits the wildcard above, so the 503
    // shows which of the two rules wins.
    http.always("", "/v1/boards/shapes?limit=10", Answer::json(503, "{}")); // later rules stand over earlier
    // Once rules are used up in the order they were added: the first request times out after 2
    // steps, the second gets the 429 after the default single step and so overtakes it.
    http.once("GET", "/v1/daily", Answer::none("timed out", 2));
    http.once("GET", "/v1/daily", Answer::json(429, "{}"));

    auto& first = send("/v1/daily");
    auto& second = send("/v1/daily");
    auto& third = send("/v1/daily");
    auto& board = send("/v1/boards/colours?limit=10");
    auto& shapes = send("/v1/boards/shapes?limit=10");
    EXPECT_FALSE(first || second || third || board || shapes) << "never inside send()";
    EXPECT_EQ(http.pending(), 5u);

    http.deliver(); // step 1
    EXPECT_FALSE(first.has_value());
    ASSERT_TRUE(second && board && shapes);
    EXPECT_EQ(second->status, 429);
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(shapes->status, 503);
    http.deliver(); // step 2
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status, 0);
    EXPECT_EQ(first->error, "timed out");
    EXPECT_FALSE(third.has_value());
    http.deliver(); // step 3
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(third->status, 200);
    EXPECT_EQ(third->header("content-type"), "application/json");
    EXPECT_EQ(http.pending(), 0u);

    EXPECT_EQ(http.count("GET", "/v1/daily"), 3u);
    // The empty method and the wildcard work for counting too: the colours and the shapes request
    // make 2.
    EXPECT_EQ(http.count("", "/v1/boards/*"), 2u);
    ASSERT_EQ(http.requests().size(), 5u);
    EXPECT_EQ(http.requests()[3].path, "/v1/boards/colours?limit=10");
    // A request is stamped with the deliveries made before it was sent, here none.
    EXPECT_EQ(http.requests()[0].step, 0u);
    EXPECT_TRUE(http.unmatched().empty());
}

TEST_F(ScriptedHttpClientTest, ARequestNoScriptAnswersFailsVisibly) {
    http.always("GET", "/v1/daily", Answer::json(200, "{}"));
    // Neither method nor path fits the rule. The failure still arrives through deliver(), with
    // status 0 as for a scripted timeout.
    auto& lost = send("/v1/players", "POST");
    http.deliver();
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(lost->status, 0);
    EXPECT_EQ(lost->error, "no scripted answer for POST /v1/players");
    ASSERT_EQ(http.unmatched().size(), 1u);
    EXPECT_EQ(http.unmatched()[0].request.method, "POST");
    EXPECT_TRUE(world().log().containsError("no scripted answer for POST /v1/players"));
}

TEST_F(ScriptedHttpClientTest, AnAnswerSentFromACallbackComesAtALaterStep) {
    http.always("GET", "*", Answer::json(200, "{}"));
    std::vector<std::uint64_t> steps;
    // The lambda names itself to send again, so it captures by reference; it and the list must
    // outlive the deliveries below.
    std::function<void(HttpClient::Response)> again = [&](HttpClient::Response) {
        steps.push_back(http.steps());
        if (steps.size() < 3) {
            http.send(get("/again"), again);
        }
    };
    http.send(get("/first"), again);
    // Five deliveries for three answers: a chain answered within one delivery would note 1, 1, 1
    // instead of 1, 2, 3.
    for (int i = 0; i < 5; ++i) {
        http.deliver();
    }
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3}));
}

// A component that asks in its frame and notes when the answer came.
class Asker : public Component {
public:
    std::shared_ptr<ScriptedHttpClient> http;
    std::uint64_t askedAt = 0;
    std::uint64_t answeredAt = 0;
    std::uint64_t framesSeenAnswer = 0;

    void onFrame() override {
        const std::uint64_t now = world().stepCount();
        // Zero means not yet, which works because the first frame runs at step 1. An answer
        // delivered after this frame would be noticed only a step later, as 4 instead of 3.
        if (answeredAt != 0 && framesSeenAnswer == 0) {
            framesSeenAnswer = now;
        }
        if (askedAt == 0) {
            askedAt = now;
            // The callback holds a bare this, so the component has to live until the answer is
            // delivered.
            http->send(get("/v1/daily"), [this](HttpClient::Response) { answeredAt = world().stepCount(); });
        }
    }
};

TEST_F(ScriptedHttpClientTest, TheWorldDeliversAtItsOwnStageBeforeAnyComponentOfTheStep) {
    stepPerTick();
    auto http = std::make_shared<ScriptedHttpClient>();
    http->always("GET", "/v1/daily", Answer::json(200, "{}", 2));
    world().addHttpClient(http);
    // A client held twice would be delivered twice a step, so steps() would end at 6 and the
    // answer would come at step 2.
    world().addHttpClient(http); // once is once
    auto& asker = world().createObject("Asker").addComponent<Asker>();
    // Must be set before the first step, since onFrame sends through it at once.
    asker.http = http;
    step(); // step 1: asked in onFrame
    EXPECT_EQ(asker.askedAt, 1u);
    step(); // step 2: one step of the delay
    EXPECT_EQ(asker.answeredAt, 0u);
    step(); // step 3: the answer at the HTTP stage, then the frame sees it
    EXPECT_EQ(asker.answeredAt, 3u);
    EXPECT_EQ(asker.framesSeenAnswer, 3u) << "the answer came before the component's frame";
    EXPECT_EQ(http->steps(), 3u) << "one delivery a step, the client added once";
}

} // namespace
} // namespace engine
