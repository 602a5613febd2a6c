// The leaderboard's address rule: https anywhere, plain http only on this
// machine, nothing that could carry a secret or change the request, and the
// normal form the client puts its paths after.

#include "services/LeaderboardUrl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glintway {
namespace {

TEST(LeaderboardUrl, HttpsAnywhereAndPlainHttpOnlyOnThisMachine) {
    struct Case {
        std::string url;
        const char* normal; // nullptr: refused
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"https://leaderboard.example.org", "https://leaderboard.example.org"},
        {"HTTPS://Leaderboard.Example.org:8443/glintway/", "https://leaderboard.example.org:8443/glintway"},
        {"https://leaderboard.example.org:08443/a/./b/../glintway//",
         "https://leaderboard.example.org:8443/a/glintway"},
        {"https://leaderboard.example.org/%7eann", "https://leaderboard.example.org/~ann"},
        {"http://127.0.0.1:8390", "http://127.0.0.1:8390"},
        {"http://127.8.9.10:1/", "http://127.8.9.10:1"},
        {"http://localhost:8390", "http://localhost:8390"},
        {"http://LocalHost:8390", "http://localhost:8390"},
        {"http://[::1]:8390", "http://[::1]:8390"},
        {"http://[0:0:0:0:0:0:0:1]:8390", "http://[0:0:0:0:0:0:0:1]:8390"},
        {"https://[2001:DB8::1]/", "https://[2001:db8::1]"},
        {"http://leaderboard.example.org", nullptr},
        {"http://127.0.0.1.example.org", nullptr},
        {"http://128.0.0.1:8390", nullptr},
        {"http://127.0.0.256", nullptr},
        {"http://127.1", nullptr},
        {"http://10.0.0.1", nullptr},
        {"http://[::2]", nullptr},
        {"http://[v1.x]", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"file:///etc/passwd", nullptr},
        {"https://", nullptr},
        {"https:leaderboard.example.org", nullptr},
        {"https://ann:secret@leaderboard.example.org", nullptr},
        {"https://@leaderboard.example.org", nullptr},
        {"https://leaderboard.example.org/?board=colours", nullptr},
        {"https://leaderboard.example.org?", nullptr},
        {"https://leaderboard.example.org#top", nullptr},
        {"https://leader board.example.org", nullptr},
        {"https://leader%62oard.example.org", nullptr},
        {"https://leaderboard.example.org:0", nullptr},
        {"https://leaderboard.example.org:99999", nullptr},
        {"https://leaderboard.example.org:", nullptr},
        {"https://lead\xC3\xA9rboard.example.org", nullptr},
        {"https://leaderboard.example.org/\r\nX-Injected: 1", nullptr},
        {"127.0.0.1:8390", nullptr},
        // Long addresses: the rule's limit, and one byte past it.
        {"https://leaderboard.example.org/" + std::string(2048 - 32, 'a'),
         nullptr}, // 2,048 bytes: allowed, checked below
        {"https://leaderboard.example.org/" + std::string(2049 - 32, 'a'), nullptr},
        {"https://leaderboard.example.org/" + std::string(70 * 1024, 'a'), nullptr},
    };
    for (const Case& c : cases) {
        const Result<std::string> normal = LeaderboardUrl::check(c.url);
        if (c.url.size() == LeaderboardUrl::kMaxBytes) {
            ASSERT_TRUE(normal.ok()) << normal.error().message;
            EXPECT_EQ(normal.value(), c.url);
            continue;
        }
        EXPECT_EQ(normal.ok(), c.normal != nullptr) << c.url.substr(0, 80);
        if (normal.ok() && c.normal != nullptr) {
            EXPECT_EQ(normal.value(), c.normal) << c.url;
        } else if (!normal.ok()) {
            EXPECT_EQ(normal.error().code, "bad_url");
            EXPECT_FALSE(normal.error().message.empty()) << c.url.substr(0, 80);
        }
    }
    EXPECT_EQ(LeaderboardUrl::check("https://x.org/" + std::string(3000, 'a')).error().message,
              "is longer than 2,048 bytes");
}

// What the client sends to is what it was given, after normalising: a
// normal address normalises to itself.
TEST(LeaderboardUrl, TheNormalFormIsItsOwnNormalForm) {
    for (const char* url : {"HTTPS://Leaderboard.Example.org:8443/glintway/", "http://[::1]:8390/a/../b",
                            "https://x.org/a%7e%2F"}) {
        const auto once = LeaderboardUrl::check(url);
        ASSERT_TRUE(once.ok()) << url;
        const auto twice = LeaderboardUrl::check(once.value());
        ASSERT_TRUE(twice.ok()) << once.value();
        EXPECT_EQ(twice.value(), once.value());
    }
}

} // namespace
} // namespace glintway
