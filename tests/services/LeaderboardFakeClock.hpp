#pragma once

// The leaderboard client on scripted answers and a clock of the test's own,
// as the game's step drives it: each step the HTTP client delivers (the
// world's HTTP stage), then the client starts what is due at the clock's
// time. A step is 1/8 s, exact in binary, so pauses add up exactly; no wall
// time passes for a retry. With a data folder each step also waits until
// the files queued are written (an event of the writer, not a sleep), so
// what a step does never depends on how fast the disk is, unless a test
// turns that off to see the frame go on without the disk.

#include "platform/headless/ScriptedHttpClient.hpp"
#include "services/LeaderboardClient.hpp"
#include "tests/TestWorld.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace glintway::test {

using Answer = engine::ScriptedHttpClient::Answer;
using Outcome = LeaderboardClient::Submission::Outcome;

inline constexpr const char* kServer = "http://127.0.0.1:8390";
inline constexpr const char* kPlayerId = "6f1c0000-0000-4000-8000-000000000001";
inline constexpr const char* kOtherPlayerId = "6f1c0000-0000-4000-8000-000000000002";
// The text form of a record, as far as the client looks (the scripted
// server does not replay it).
inline constexpr const char* kRecord = "R1dSUgEAAAAsomeRun";
inline constexpr const char* kOtherRecord = "R1dSUgEAAAAanotherRun";
inline constexpr const char* kRunId = "0381c33d-4ebd-4aea-bcbb-a594c5522aa9";

inline std::string newPlayerBody(const std::string& id = kPlayerId, const std::string& token = "tokenOfAnn",
                                 const std::string& name = "Ann") {
    return nlohmann::json{{"player_id", id}, {"token", token}, {"name", name}}.dump();
}

inline std::string acceptedBody(int rank = 1, int of = 1) {
    return nlohmann::json{
        {"status", "accepted"}, {"run_id", kRunId}, {"board", "colours"}, {"score", 7},
        {"rank", rank},         {"of", of},         {"best", 7},          {"new_best", true}}
        .dump();
}

inline std::string refusalBody(const std::string& reason) {
    return nlohmann::json{{"error", reason}, {"message", "words for " + reason}}.dump();
}

inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LeaderboardFakeClock : public engine::TestWorld {
protected:
    static constexpr double kStep = 0.125;

    // A client of kServer; `folder` empty: memory only.
    LeaderboardClient& makeClient(const std::string& folder = {}, LeaderboardClient::Options o = {}) {
        client.reset();
        o.url = kServer;
        o.folder = folder;
        if (!o.retrySeed) {
            o.retrySeed = 1;
        }
        client = std::make_unique<LeaderboardClient>(http, std::move(o));
        client->onLaterOutcome = [this](const LeaderboardClient::Submission& s) {
            later.push_back(s);
        };
        client->onNotice = [this](const LeaderboardClient::Notice& n) {
            notices.push_back(n);
        };
        // The name the scripted server gives its players back.
        client->setName("Ann");
        client->update(now);
        return *client;
    }

    void step(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            now += kStep;
            http->deliver();
            client->update(now);
            if (waitForFiles) {
                client->waitForFiles();
            }
        }
    }
    void stepFor(double seconds) { step(static_cast<int>(seconds / kStep + 0.5)); }
    // Steps until `done` (at most `seconds` of the test's clock).
    bool stepUntil(const std::function<bool()>& done, double seconds = 2000.0) {
        for (double end = now + seconds; now < end; step()) {
            if (done()) {
                return true;
            }
        }
        return done();
    }

    // Submits and keeps the first outcome in `told`.
    void submit(const std::string& record = kRecord, const std::string& board = "colours") {
        client->submit(board, record, [this](const LeaderboardClient::Submission& s) { told.push_back(s); });
        // As the game's step would: the client's update follows the click.
        client->update(now);
        if (waitForFiles) {
            client->waitForFiles();
        }
    }

    // Answers POST /v1/players with a new player for good, and notes when.
    void signUpAnswers(const std::string& body = newPlayerBody()) {
        http->always("POST", "/v1/players", [this, body](const engine::HttpClient::Request&) {
            signUpsAt.push_back(now);
            return Answer::json(201, body);
        });
    }

    // The Authorization header of a request seen.
    static std::string bearerOf(const engine::ScriptedHttpClient::Seen& seen) {
        for (const auto& [name, value] : seen.request.headers) {
            if (name == "Authorization") {
                return value;
            }
        }
        return {};
    }

    std::filesystem::path data() const { return scratchFolder() / "data"; }
    std::filesystem::path lbFile(const char* name) const { return data() / "leaderboard" / name; }

    std::shared_ptr<engine::ScriptedHttpClient> http = std::make_shared<engine::ScriptedHttpClient>();
    std::unique_ptr<LeaderboardClient> client;
    double now = 0.0;
    bool waitForFiles = true;
    std::vector<LeaderboardClient::Submission> told;
    std::vector<LeaderboardClient::Submission> later;
    std::vector<LeaderboardClient::Notice> notices;
    std::vector<double> signUpsAt;
};

} // namespace glintway::test
