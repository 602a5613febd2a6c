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

    // The event-driven face's options.
    const auto face = ServerOptions::parse({"--body-timeout",
                                            "9",
                                            "--request-timeout",
                                            "2.5",
                                            "--io-threads",
                                            "3",
                                            "--max-connections",
                                            "500",
                                            "--max-connections-per-address",
                                            "20",
                                            "--db-queue",
                                            "99",
                                            "--verify-max-wait",
                                            "0.5",
                                            "--access-log",
                                            "none",
                                            "--tls-ciphers",
                                            "ECDHE+AESGCM",
                                            "--tls-min-version",
                                            "1.3",
                                            "--http-threads",
                                            "64"});
    EXPECT_EQ(face.bodyTimeoutSeconds, 9);
    EXPECT_EQ(face.requestTimeoutSeconds, 2.5);
    EXPECT_EQ(face.ioThreads, 3u);
    EXPECT_EQ(face.maxConnections, 500u);
    EXPECT_EQ(face.maxConnectionsPerAddress, 20u);
    EXPECT_EQ(face.dbQueue, 99u);
    EXPECT_EQ(face.verifyMaxWaitSeconds, 0.5);
    EXPECT_EQ(face.accessLog, "");
    EXPECT_EQ(face.tlsCiphers, "ECDHE+AESGCM");
    EXPECT_EQ(face.tlsMinVersion, "1.3");
    EXPECT_EQ(ServerOptions::parse({}).accessLog, "-");

    for (const auto& bad : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                                 {"--port"},
                                                                 {"--port", "12x"},
                                                                 {"--db", "a", "--postgres", "b"},
                                                                 {"--cert", "c.pem"},
                                                                 {"--rate-token", "fast"},
                                                                 {"--verify-cpu-seconds", "-1"},
                                                                 {"--tls-min-version", "1.1"},
                                                                 {"--max-connections", "0"},
                                                                 {"--verify-max-wait", "x"},
                                                                 {"--frobnicate"}}) {
        EXPECT_THROW((void)ServerOptions::parse(bad), std::invalid_argument) << bad[0];
    }
}

} // namespace
} // namespace glintway::server
