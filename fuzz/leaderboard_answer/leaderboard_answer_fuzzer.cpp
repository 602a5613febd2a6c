// The leaderboard client reading whatever a server answers: every request
// gets the next answer of the input (a status and a body), and the client
// must neither crash nor pass on what it cannot vouch for: ranks from 1, run
// and player ids that are ids, names without control characters and short,
// a daily board that is its date's, every send told once, and a run ticket
// only of a board asked for, that a record can carry.
//
// Input: answers separated by a line "\n--\n"; each starts with a status
// byte (its value plus 100) followed by the body.

#include "contract/BoardName.hpp"
#include "engine/World.hpp"
#include "platform/headless/HeadlessPlatform.hpp"
#include "platform/headless/ScriptedHttpClient.hpp"
#include "services/LeaderboardClient.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using glintway::LeaderboardClient;

// Aborting, rather than returning an error, is what makes libFuzzer stop and keep the input that
// broke the rule.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "leaderboard answer invariant broken: %s\n", what);
        std::abort();
    }
}

// Accepts 36 characters in groups of 8-4-4-4-12 split by dashes. Hex digits must be lower case, so
// an upper-case id fails.
bool isId(const std::string& s) {
    if (s.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The limit is 64 bytes, not characters, and an empty name passes.
bool shown(const std::string& s) {
    if (s.size() > 64) {
        return false;
    }
    for (const char c : s) {
        // Without the cast, where char is signed, the bytes of multi-byte UTF-8 characters would
        // be negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

void checkEntries(const std::vector<LeaderboardClient::Entry>& entries) {
    for (const auto& e : entries) {
        check(e.rank >= 1, "a rank below 1");
        check(isId(e.runId), "a run id that is no id");
        check(e.playerId.empty() || isId(e.playerId), "a player id that is no id");
        check(shown(e.name), "a name with control characters or too long");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::HeadlessPlatform platform;
    static engine::World world(platform, [] {
        engine::WorldOptions o;
        o.paths.createDataFolder = false;
        return o;
    }());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Every request, whatever it is, gets the input's next answer (none
    // left: no connection).
    auto http = std::make_shared<engine::ScriptedHttpClient>();
    http->always("", "*", engine::ScriptedHttpClient::Answer::none("no answer"));
    std::size_t start = 0;
    for (int answers = 0; start < input.size() && answers < 16; ++answers) {
        const std::size_t end = input.find("\n--\n", start);
        const std::string_view part =
            input.substr(start, end == std::string_view::npos ? input.size() - start : end - start);
        start = end == std::string_view::npos ? input.size() : end + 4;
        auto r = engine::ScriptedHttpClient::Answer::none("no answer");
        if (!part.empty()) {
            r.status = static_cast<unsigned char>(part[0]) + 100;
            r.body = std::string(part.substr(1));
            if (r.status == 429 || r.status == 503) {
                r.headers.emplace_back("retry-after", "1");
            }
        }
        http->once("", "*", std::move(r));
    }

    LeaderboardClient::Options o;
    o.url = "https://leaderboard.example.org";
    o.readAttempts = 2;
    o.readRetrySeconds = 0.01;
    o.firstRetrySeconds = 0.01;
    o.maxRetrySeconds = 0.02;
    o.retrySeed = 1;
    LeaderboardClient client(http, o);
    client.setName("Ann");
    int told = 0;
    client.submit("colours", "R1dSUgEAAAA", [&](const LeaderboardClient::Submission& s) {
        ++told;
        check(s.board == "colours", "the outcome of another board");
    });
    client.board("colours", 10, 0, [](const auto& a) {
        if (a.ok()) {
            checkEntries(a.value->entries);
        }
    });
    client.around("colours", 2, [](const auto& a) {
        if (a.ok()) {
            checkEntries(a.value->entries);
        }
    });
    client.daily([](const auto& a) {
        if (a.ok()) {
            check(a.value->board == "daily-" + a.value->date, "a daily board not of its date");
            check(glintway::BoardName::parse(a.value->board).has_value(), "a daily board that is no board");
        }
    });
    client.run("0381c33d-4ebd-4aea-bcbb-a594c5522aa9", [](const auto& a) {
        if (a.ok()) {
            check(!a.value->record.empty() && a.value->record.size() <= 96 * 1024,
                  "a record of no size or too large");
            check(shown(a.value->name), "a runner's name with control characters or too long");
        }
    });
    const std::vector<std::string> boards{"colours", "daily-2026-12-24"};
    client.wantTickets(boards);
    for (int i = 0; i < 40; ++i) {
        http->deliver();
        client.update(i * 0.05);
    }
    check(told == 1, "a send told other than once");
    for (const std::string& board : boards) {
        if (const auto t = client.takeTicket(board)) {
            check(t->board == board, "a ticket of another board");
            check(!t->id.empty() && t->id.size() <= 64 &&
                      t->id.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
                          std::string::npos,
                  "a ticket a record cannot carry");
            check(t->lifetimeSeconds > 0.0, "a ticket without a life");
        }
    }
    check(client.playerId().empty() || isId(client.playerId()), "a player id that is no id");
    return 0;
}
