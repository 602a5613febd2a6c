#pragma once

// A leaderboard server in scripted answers, shaped as server/README.md says
// (players, boards, the day, run tickets, runs), for the game's scenes on
// the headless clock: every answer comes a step after its request.

#include "contract/BoardName.hpp"
#include "platform/headless/ScriptedHttpClient.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glintway::apptest {

class ScriptedLeaderboard {
public:
    using Answer = engine::ScriptedHttpClient::Answer;
    static constexpr const char* kUrl = "http://127.0.0.1:8390";
    static constexpr const char* kPlayerId = "6f1c0000-0000-4000-8000-000000000001";
    static constexpr const char* kRunId = "0381c33d-4ebd-4aea-bcbb-a594c5522aa9";
    // The day's seed of the scripted /v1/daily.
    static constexpr std::uint64_t kDailySeed = 987654321987654321ULL;

    struct Handed {
        std::string board;
        std::string ticket;
        std::uint64_t seed = 0;
    };

    explicit ScriptedLeaderboard(std::shared_ptr<engine::ScriptedHttpClient> http) : http_(std::move(http)) {}

    // A ticket's text: 43 base64url characters, as the server's are.
    [[nodiscard]] static std::string ticketId(std::size_t n) { return fmt::format("ticket{:037d}", n); }
    // The seed the scripted server gives its n-th ticket on colours and shapes.
    [[nodiscard]] static std::uint64_t seedOf(std::size_t n) { return 1000003ULL * (n + 1) + 17; }

    [[nodiscard]] static std::string ticketBody(const std::string& board, const std::string& id,
                                                std::uint64_t seed) {
        return nlohmann::json{{"ticket", id},
                              {"board", board},
                              {"mode", "colours"},
                              {"seed", std::to_string(seed)},
                              {"issued_at", "2026-12-24T13:05:42Z"},
                              {"expires_at", "2026-12-24T17:05:42Z"}}
            .dump();
    }
    [[nodiscard]] static std::string accepted(int rank, int of, int score = 3) {
        return nlohmann::json{{"status", "accepted"}, {"run_id", kRunId}, {"board", "colours"},
                              {"score", score},       {"rank", rank},     {"of", of},
                              {"best", score},        {"new_best", true}}
            .dump();
    }
    [[nodiscard]] static std::string held(int score = 3) {
        return nlohmann::json{{"status", "held"},
                              {"run_id", kRunId},
                              {"board", "colours"},
                              {"score", score},
                              {"message", "Your run is being checked"}}
            .dump();
    }
    [[nodiscard]] static std::string refusal(const std::string& reason) {
        return nlohmann::json{{"error", reason}, {"message", "the server's words for " + reason}}.dump();
    }

    // Reads (an empty board, the day), sign-ups, and a fresh ticket for
    // every ticket asked for; `ticketSteps` is how long a ticket takes.
    void answerAll(std::uint64_t ticketSteps = 1) {
        http_->always("GET", "/v1/boards/*",
                      Answer::json(200, R"({"board": "colours", "of": 0, "offset": 0, "entries": []})"));
        const std::string date = BoardName::dateOf(std::chrono::system_clock::now());
        http_->always("GET", "/v1/daily",
                      Answer::json(200, nlohmann::json{{"date", date},
                                                       {"board", "daily-" + date},
                                                       {"seed", std::to_string(kDailySeed)},
                                                       {"mode", "colours"},
                                                       {"ends_at", date + "T23:59:59Z"}}
                                            .dump()));
        http_->always("POST", "/v1/players",
                      Answer::json(201, nlohmann::json{{"player_id", kPlayerId},
                                                       {"token", "tokenOfThePlayer"},
                                                       {"name", "Player"}}
                                            .dump()));
        answerTickets(ticketSteps);
    }

    void answerTickets(std::uint64_t steps = 1) {
        http_->always("POST", "/v1/tickets", [this, steps](const engine::HttpClient::Request& r) {
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            const std::string board = body.is_object() ? body.value("board", "") : "";
            const std::size_t n = handed.size();
            const std::uint64_t seed = board.starts_with("daily-") ? kDailySeed : seedOf(n);
            handed.push_back({board, ticketId(n), seed});
            return Answer::json(201, ticketBody(board, ticketId(n), seed), steps);
        });
    }

    // The last ticket handed out for `board`.
    [[nodiscard]] const Handed* lastFor(const std::string& board) const {
        for (auto it = handed.rbegin(); it != handed.rend(); ++it) {
            if (it->board == board) {
                return &*it;
            }
        }
        return nullptr;
    }

    std::vector<Handed> handed;

private:
    std::shared_ptr<engine::ScriptedHttpClient> http_;
};

} // namespace glintway::apptest
