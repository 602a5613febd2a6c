/*
 * Pins down how command-line words become ServerOptions: the values read, the defaults left in
 * place, the spellings accepted and the exact text of the refusals. Most checks pass a list of
 * words to ServerOptions::parse() and compare fields, or expect std::invalid_argument. The last
 * test holds the list of option names against the help text, so an option added in one place but
 * not the other shows up. The tests share no state and need no server.
 */
#include "server/ServerOptions.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::server {
namespace {

TEST(ServerOptionsTest, FlagsAreReadAndMistakesNamed) {
    // The words come without a program name in front. Values here are separate words, and
    // --trust-proxy stands alone as a switch.
    const auto o = ServerOptions::parse({"--postgres", "postgresql://db/board", "--port", "0",
                                         "--cors-origin", "http://a:1,https://b", "--rate-token", "0.5:4",
                                         "--rate-address", "0", "--verify-workers", "3", "--trust-proxy"});
    EXPECT_EQ(o.postgres, "postgresql://db/board");
    EXPECT_EQ(o.port, 0);
    // One word with a comma becomes two origins, in the order given.
    EXPECT_EQ(o.corsOrigins, (std::vector<std::string>{"http://a:1", "https://b"}));
    // RATE:BURST is split at the colon: 0.5:4 is a rate of 0.5 a second with a burst of 4.
    EXPECT_EQ(o.perToken.perSecond, 0.5);
    EXPECT_EQ(o.perToken.burst, 4.0);
    // A bare 0 needs no burst and means no limit.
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
    // Whole and fractional seconds both occur: the body timeout is given as 9, the request timeout
    // as 2.5. --http-threads is in the list only to be accepted; no field is compared for it.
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

    const auto trust =
        ServerOptions::parse({"--accept-unticketed", "--replay-versions", "1.0.0,1.0.1", "--score-ceiling",
                              "colours=900,daily=400", "--replay-share", "0.5"});
    EXPECT_TRUE(trust.acceptUnticketed);
    EXPECT_EQ(trust.replayVersions, (std::vector<std::string>{"1.0.0", "1.0.1"}));
    // Each NAME=NUMBER becomes a pair, and the pairs keep the order of the command line.
    EXPECT_EQ(trust.scoreCeilings,
              (std::vector<std::pair<std::string, std::int32_t>>{{"colours", 900}, {"daily", 400}}));
    EXPECT_EQ(trust.replayShare, 0.5);
    // The defaults differ from what was passed above, for example a share of 0.25 against 0.5, so
    // a flag that was read but ignored would fail one of the two checks.
    const auto plain = ServerOptions::parse({});
    EXPECT_FALSE(plain.acceptUnticketed);
    EXPECT_EQ(plain.replayShare, 0.25);
    EXPECT_TRUE(plain.scoreCeilings.empty());

    // Each list holds one mistake and must be refused as a whole. Some sit close to words accepted
    // above: daily=400 is a valid ceiling, but a daily board with a date is not, nor is a name
    // without a number or with a negative one. Others are a missing value, a number with letters
    // after it, a pair that excludes each other, and a certificate without its key.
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
                                                                 {"--tls-min-version", "1.1"},
                                                                 {"--max-connections", "0"},
                                                                 {"--verify-max-wait", "x"},
                                                                 {"--frobnicate"}}) {
        // A failure prints only the flag, so cases that share one, such as the three for --port,
        // have to be told apart by hand.
        EXPECT_THROW((void)ServerOptions::parse(bad), std::invalid_argument) << bad[0];
    }
}

// The game's rules: a value after a space or '=', a unique start names an option.
TEST(ServerOptionsTest, ReadAsTheGameReadsItsCommandLine) {
    // --verify-w and --read-t work only while a single option starts that way; a new option with
    // the same start would make them ambiguous and break this test. --db= ends at its equals sign
    // and doesn't take the next word as its value.
    const auto o =
        ServerOptions::parse({"--port=0", "--verify-w", "3", "--db=", "--read-t=9", "--cors-origin=a",
                              "--cors-origin", "b,c", "--key", "k.pem", "--cert=c.pem", "-h"});
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.verifyWorkers, 3u);
    EXPECT_EQ(o.db, "");
    EXPECT_EQ(o.readTimeoutSeconds, 9);
    // A repeated --cors-origin adds to the list, unlike --port below, where the later value
    // replaces the earlier one.
    EXPECT_EQ(o.corsOrigins, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(o.key, "k.pem");
    EXPECT_EQ(o.cert, "c.pem");
    EXPECT_TRUE(o.help);
    EXPECT_EQ(ServerOptions::parse({"--port", "1", "--port", "2"}).port, 2) << "the later one wins";
    // The word after an option that needs a value is taken as that value, even when it looks like
    // a flag.
    EXPECT_EQ(ServerOptions::parse({"--db", "--trust-proxy"}).db, "--trust-proxy");

    // Messages are compared whole, so a change to a bound, a wording or an option name has to be
    // made here too. A message quotes only the part that is wrong: in 1:0.5 the rate passes and
    // the burst of 0.5 is below 1. The ambiguous cases list every option with that start, in an
    // order that isn't alphabetical, so a new option beginning with --c or --rate changes the
    // expected text.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
        {{"--port", "70000"}, "--port takes a whole number from 0 to 65535, not '70000'"},
        {{"--port"}, "--port needs a value"},
        {{"--verify-cpu-seconds=0"}, "--verify-cpu-seconds takes a number from 0.01 to 3600, not '0'"},
        {{"--rate-token", "fast"}, "--rate-token takes RATE:BURST (or 0 for none), not 'fast'"},
        {{"--rate-token", "1:0.5"}, "--rate-token takes a number from 1 to 1000000, not '0.5'"},
        {{"--db", "a", "--postgres", "b"}, "--db and --postgres exclude each other"},
        {{"--key", "k.pem"}, "--cert and --key go together"},
        {{"--trust-proxy=yes"}, "--trust-proxy takes no value, not '--trust-proxy=yes'"},
        {{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
        {{"serve"}, "unknown option 'serve' (see --help)"},
        {{"--c", "x"}, "ambiguous option '--c': --cert, --cors-origin"},
        {{"--rate", "0"}, "ambiguous option '--rate': --rate-address, --rate-token, --rate-signup"},
    };
    for (const auto& [args, message] : refused) {
        try {
            (void)ServerOptions::parse(args);
            // Reached only when parse() returned instead of throwing. It doesn't stop the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << args[0] << ": accepted";
        } catch (const std::invalid_argument& e) {
            // The text is checked in a catch block because EXPECT_THROW looks only at the type.
            EXPECT_EQ(std::string(e.what()), message) << args[0];
        }
    }
}

// The fixed count makes adding or removing an option fail here until the number is changed, and
// the loop then asks for the new name in the help.
TEST(ServerOptionsTest, TheHelpNamesEveryOption) {
    const std::string usage = ServerOptions::usage();
    const std::vector<std::string> names = ServerOptions::optionNames();
    // The store's, the face's, the trust rules', the page's and --help, --version.
    EXPECT_EQ(names.size(), 38u);
    for (const std::string& flag : names) {
        // find() gives npos when the name is nowhere in the text; the flag is printed to show
        // which one.
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
}

} // namespace
} // namespace glintway::server
