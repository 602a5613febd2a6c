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

    for (const auto& bad : std::vector<std::vector<std::string>>{{"--port", "70000"},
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
