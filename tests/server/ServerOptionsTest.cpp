#include "server/ServerOptions.hpp"

#include <gtest/gtest.h>

namespace glintway::server {
namespace {

TEST(ServerOptionsTest, FlagsAreReadAndMistakesNamed) {
    const auto o = ServerOptions::parse({"--postgres", "postgresql://db/board", "--port", "0",
                                         "--cors-origin", "http://a:1,https://b", "--rate-token", "0.5:4",
                                         "--rate-address", "0", "--verify-workers", "3", "--trust-proxy"});
    EXPECT_EQ(o.postgres, "postgresql://db/board");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.corsOrigins, (std::vector<std::string>{"http://a:1", "https://b"}));
    EXPECT_EQ(o.perToken.perSecond, 0.5);
    EXPECT_EQ(o.perToken.burst, 4.0);
    EXPECT_EQ(o.perAddress.perSecond, 0.0);
    EXPECT_EQ(o.verifyWorkers, 3u);
    EXPECT_TRUE(o.trustProxy);
    EXPECT_EQ(ServerOptions::parse({}).db, "leaderboard.db");

    const auto trust =
        ServerOptions::parse({"--accept-unticketed", "--replay-versions", "1.0.0,1.0.1", "--score-ceiling",
                              "colours=900,daily=400", "--replay-share", "0.5"});
    EXPECT_TRUE(trust.acceptUnticketed);
    EXPECT_EQ(trust.replayVersions, (std::vector<std::string>{"1.0.0", "1.0.1"}));
    EXPECT_EQ(trust.scoreCeilings,
              (std::vector<std::pair<std::string, std::int32_t>>{{"colours", 900}, {"daily", 400}}));
    EXPECT_EQ(trust.replayShare, 0.5);
    const auto plain = ServerOptions::parse({});
    EXPECT_FALSE(plain.acceptUnticketed);
    EXPECT_EQ(plain.replayShare, 0.25);
    EXPECT_TRUE(plain.scoreCeilings.empty());

    for (const auto& bad : std::vector<std::vector<std::string>>{{"--score-ceiling", "daily-2030-01-01=4"},
                                                                 {"--score-ceiling", "colours"},
                                                                 {"--score-ceiling", "shapes=-1"},
                                                                 {"--replay-share", "2"},
                                                                 {"--replay-versions", std::string(40, 'v')},
                                                                 {"--port", "70000"},
                                                                 {"--port"},
                                                                 {"--port", "12x"},
                                                                 {"--db", "a", "--postgres", "b"},
                                                                 {"--cert", "c.pem"},
                                                                 {"--rate-token", "fast"},
                                                                 {"--verify-cpu-seconds", "-1"},
                                                                 {"--frobnicate"}}) {
        EXPECT_THROW((void)ServerOptions::parse(bad), std::invalid_argument) << bad[0];
    }
}

} // namespace
} // namespace glintway::server
