// What an operator relies on: limits shared by every process on the
// database, an error log that an outage cannot flood, an access log, a WAL
// that stays short, and TLS of forward-secret AEAD suites only.
#include "PostgresCluster.hpp"
#include "RunningServer.hpp"

#include "server/AccessLog.hpp"
#include "server/Crypto.hpp"
#include "server/PostgresStore.hpp"
#include "server/ServerLog.hpp"
#include "server/SharedBuckets.hpp"
#include "server/SqliteStore.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test sets up its own servers, stores or files and checks one promise made to the operator.
// The limits are tried with several bucket objects on one PostgreSQL database, and then with one
// on SQLite, at times passed in by the test. The logs are judged by their drop counter and by the
// lines a stopped server leaves behind, and the WAL by its largest size while a reader runs beside
// the writer. For TLS, a bare OpenSSL client offers one version and cipher list at a time, and the
// test looks at whether the handshake succeeds.
TEST(SharedBucketsTest, ThreeProcessesOnOneDatabaseSpendOneLimit) {
    PostgresCluster cluster;
    std::vector<std::unique_ptr<PostgresStore>> stores;
    std::vector<std::unique_ptr<SharedBuckets>> processes;
    for (int i = 0; i < 3; ++i) {
        // Each simulated process has its own store and its own buckets, so the database is all
        // they share. The stores are declared first and therefore outlive the buckets built on
        // them.
        stores.push_back(std::make_unique<PostgresStore>(cluster.url(), 2));
        processes.push_back(std::make_unique<SharedBuckets>(*stores.back()));
    }
    // The time is an argument, so refills depend on these numbers and not on how long the 300
    // calls take.
    const std::int64_t t0 = 1'800'000'000'000;
    struct Case {
        const char* key;
        // Written as rate, then burst: {20.0, 100.0} refills 20 tokens a second up to 100.
        SharedBuckets::Rule rule;
        int lost; // tokens that leases may leave unspent, at most
    };
    // A player's writes (leases of one token) and an address's requests
    // (leases of five): spread over three processes, never more than one
    // bucket's worth, and only the leases' rest less.
    for (const Case& c : {Case{"player:p", {1.0, 10.0}, 0}, Case{"address:a", {20.0, 100.0}, 3 * 4}}) {
        int granted = 0;
        for (int i = 0; i < 300; ++i) {
            granted +=
                processes[static_cast<std::size_t>(i % 3)]->take(c.key, c.rule, 1.0, t0).value().granted ? 1
                                                                                                         : 0;
        }
        EXPECT_LE(granted, static_cast<int>(c.rule.burst)) << c.key;
        // For the address this is 100 - 12 = 88: each of the three processes may still hold a
        // lease of five with four tokens unspent. Leases of one leave nothing over, so the player
        // gets exactly 10.
        EXPECT_GE(granted, static_cast<int>(c.rule.burst) - c.lost) << c.key;
        // Refused with the wait for the next token; five seconds later, five more.
        const auto refused = processes[0]->take(c.key, c.rule, 1.0, t0).value();
        EXPECT_FALSE(refused.granted);
        EXPECT_GT(refused.waitSeconds, 0.0);
        int later = 0;
        for (int i = 0; i < 300; ++i) {
            later += processes[static_cast<std::size_t>(i % 3)]
                         ->take(c.key, c.rule, 1.0, t0 + 5000)
                         .value()
                         .granted;
        }
        // Tokens left in leases from the first round may be spent now, so they count on top: at
        // most 5 * 20 + 12 + 1 = 113 for the address, and 5 + 0 + 1 = 6 for the player.
        EXPECT_LE(later, static_cast<int>(5 * c.rule.perSecond) + c.lost + 1) << c.key;
        EXPECT_GE(later, static_cast<int>(5 * c.rule.perSecond) - c.lost) << c.key;
    }
    // A cost charged afterwards (replay CPU) is a debt that refuses until paid.
    const SharedBuckets::Rule cpu{1.0, 2.0};
    // A charge goes through even when it exceeds the bucket. From a full 2, a cost of 5 would lead
    // to -3, but the debt stops at minus the burst, -2. One process charges and the others refuse
    // or grant, so the debt is shared as well.
    ASSERT_TRUE(processes[1]->charge("cpu:p", cpu, 5.0, t0));
    const auto owed = processes[2]->take("cpu:p", cpu, 1.0, t0).value();
    EXPECT_FALSE(owed.granted);
    EXPECT_NEAR(owed.waitSeconds, 3.0, 0.01); // from -2 (the debt's floor) to 1
    // After 3.1 seconds at one token a second the balance is -2 + 3.1 = 1.1, enough for a cost of
    // 1.
    EXPECT_TRUE(processes[0]->take("cpu:p", cpu, 1.0, t0 + 3100).value().granted);
}

TEST(SharedBucketsTest, OneProcessOnSqliteKeepsItsBucketsInMemory) {
    const auto dir = fs::temp_directory_path() / fmt::format("glintway-buckets-{}", ::getpid());
    fs::create_directories(dir);
    {
        // The inner block closes the store before its directory is deleted.
        SqliteStore store((dir / "db").string());
        SharedBuckets buckets(store);
        int granted = 0;
        for (int i = 0; i < 50; ++i) {
            granted += buckets.take("player:p", {2.0, 20.0}, 1.0, 1000).value().granted ? 1 : 0;
        }
        // With a single process no tokens are tied up in leases elsewhere, so the count is exactly
        // the burst.
        EXPECT_EQ(granted, 20);
        // Half a second at 2 tokens a second gives back exactly the one token taken here. The
        // bucket is then empty again, so the grant on the next line can come only from its rate of
        // 0.
        EXPECT_TRUE(buckets.take("player:p", {2.0, 20.0}, 1.0, 1500).value().granted);
        EXPECT_TRUE(buckets.take("player:p", {0.0, 1.0}, 1.0, 1500).value().granted); // a rate of 0: no limit
    }
    fs::remove_all(dir);
}

TEST(ServerLogTest, AFloodOfErrorsIsCutToABurstAndTheRestCounted) {
    ServerLog::setQuiet(true);
    // The counter belongs to the whole process and may already have counted other tests' errors,
    // so only the difference is used.
    const auto before = ServerLog::dropped();
    for (int i = 0; i < 1000; ++i) {
        ServerLog::error("postgres: connection refused");
    }
    const auto dropped = ServerLog::dropped() - before;
    // The ten are leeway for lines let through beyond the burst while the loop runs.
    EXPECT_GE(dropped, 1000 - static_cast<std::uint64_t>(ServerLog::kErrorBurst) - 10);
    // At least one error must have got through: a limiter that dropped everything would hide the
    // outage.
    EXPECT_LT(dropped, 1000u);
}

TEST(AccessLogTest, OneJsonLineARequestWithThePlayerAndNeverAToken) {
    const auto file = fs::temp_directory_path() / fmt::format("glintway-access-{}.log", ::getpid());
    fs::remove(file);
    // This token has the right form but belongs to no player, so the server answers its request
    // with 401.
    const std::string token = Crypto::randomToken();
    {
        auto options = RunningServer::testOptions();
        options.accessLog = file.string();
        RunningServer running(options, noReplayExpected());
        auto client = running.client();
        const auto player = makePlayer(client, "Logged");
        ASSERT_TRUE(client.Put("/v1/players/me", bearer(player["token"]), R"({"name": "Logged 2"})",
                               "application/json"));
        // The client's result is true as soon as any answer arrives, so the 401 passes here; the
        // status is checked in the log below.
        ASSERT_TRUE(client.Put("/v1/players/me", bearer(token), R"({"name": "X"})", "application/json"));
        ASSERT_TRUE(client.Get("/v1/boards/colours?limit=3"));
        // The server is stopped before the file is read, so no line is still to come.
        running.stop();
    }
    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    std::string text;
    for (std::string line; std::getline(in, line);) {
        // A line that is not valid JSON throws here and fails the test. The raw text is collected
        // as well, so that the search for the token covers every field.
        lines.push_back(nlohmann::json::parse(line));
        text += line;
    }
    fs::remove(file);
    // One line for each request: creating the player, the two renames and the board.
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0]["route"], "players");
    EXPECT_EQ(lines[0]["status"], 201);
    EXPECT_EQ(lines[0]["method"], "POST");
    EXPECT_EQ(lines[0]["address"], "127.0.0.1");
    EXPECT_TRUE(lines[0]["player"].is_string());
    EXPECT_EQ(lines[1]["player"], lines[0]["player"]);
    EXPECT_EQ(lines[2]["status"], 401);
    // A token that matches nobody leaves the field out altogether.
    EXPECT_FALSE(lines[2].contains("player"));
    EXPECT_EQ(lines[3]["route"], "board");
    for (const auto& l : lines) {
        for (const char* field : {"time", "bytes", "ms"}) {
            EXPECT_TRUE(l.contains(field)) << field;
        }
    }
    EXPECT_EQ(text.find(token), std::string::npos) << "a token in the access log";
}

TEST(SqliteStoreTest, TheWalStaysShortUnderWritesAndReadsAtOnce) {
    const auto dir = fs::temp_directory_path() / fmt::format("glintway-wal-{}", ::getpid());
    fs::create_directories(dir);
    {
        SqliteStore store((dir / "db").string());
        const std::string id = Crypto::randomId();
        ASSERT_TRUE(store.createPlayer(id, "W", "h", 1).value());
        std::atomic<bool> done{false};
        std::thread reader([&] { // a reader always in the file, as on a busy server
            // SQLite cannot start its WAL over from the beginning while a reader still uses it, so
            // constant reading is what could make the file grow without end.
            while (!done) {
                (void)store.top("colours", 10, 0);
            }
        });
        std::uint64_t largest = 0;
        const std::string record(40 * 1024, 'r'); // about ten pages a run
        for (int i = 0; i < 600; ++i) {
            Store::NewRun run{Crypto::randomId(),        "colours", id, i % 100, 10,
                              fmt::format("seed:{}", i), record,    i,  {}};
            ASSERT_TRUE(store.submitRun(run));
            // Measured after each run, because the peak matters: a checkpoint near the end could
            // hide an earlier growth.
            largest = std::max(largest, store.walBytes());
        }
        done = true;
        // The reader uses the store, so it has to end before the store goes out of scope.
        reader.join();
        // 600 runs wrote some 25 MiB through the WAL; it never held more
        // than twice its threshold (about 4 MiB) and the last run.
        EXPECT_LT(largest, 9u << 20);
        std::printf("largest WAL: %.1f MiB after %d runs of 40 KiB\n",
                    static_cast<double>(largest) / (1 << 20), 600);
    }
    fs::remove_all(dir);
}

// A TLS handshake with the server: true when it succeeds.
bool handshake(int port, int maxVersion, const char* ciphers) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    // The lower bound is opened as far as TLS 1.0, so maxVersion alone decides what is offered:
    // with TLS 1.1 as the maximum the client offers nothing newer.
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_security_level(ctx, 0); // let the client offer what the server must refuse
    if (ciphers != nullptr) {
        // This list governs TLS 1.2 and below only; OpenSSL sets the TLS 1.3 suites separately, so
        // the TLS 1.3 calls pass null.
        SSL_CTX_set_cipher_list(ctx, ciphers);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        // An OpenSSL client verifies no certificate unless told to, so the self-signed one does
        // not affect the result.
        ok = SSL_connect(ssl) == 1;
        SSL_free(ssl);
    }
    ::close(fd);
    SSL_CTX_free(ctx);
    // A refused handshake leaves entries in the thread's OpenSSL error queue, which could be
    // mistaken for the failure of a later call.
    ERR_clear_error();
    return ok;
}

TEST(TlsPolicyTest, OnlyForwardSecretAeadSuitesUnlessTheOperatorSaysOtherwise) {
    const auto dir = fs::temp_directory_path() / fmt::format("glintway-tls-policy-{}", ::getpid());
    fs::create_directories(dir);
    const std::string key = (dir / "key.pem").string();
    const std::string cert = (dir / "cert.pem").string();
    // An ECDHE-RSA suite needs an RSA certificate and an ECDHE-ECDSA suite an EC one, so each
    // policy is tried with both. The type goes into the command unquoted, so the shell splits the
    // second into its separate options.
    for (const char* type : {"rsa:2048", "ec -pkeyopt ec_paramgen_curve:prime256v1"}) {
        const std::string command =
            fmt::format("openssl req -x509 -newkey {} -nodes -days 1 -subj /CN=127.0.0.1 "
                        "-keyout '{}' -out '{}' 2>/dev/null",
                        type, key, cert);
        ASSERT_EQ(std::system(command.c_str()), 0) << "openssl (scripts/setup installs it)";
        auto options = RunningServer::testOptions();
        options.cert = cert;
        options.key = key;
        {
            RunningServer running(options, noReplayExpected());
            const int port = running.port();
            EXPECT_TRUE(handshake(port, TLS1_3_VERSION, nullptr)) << type;
            // This success shows that TLS 1.2 itself is accepted, so the TLS 1.2 refusals below
            // are due to their suites.
            EXPECT_TRUE(handshake(port, TLS1_2_VERSION, "ECDHE+AESGCM:ECDHE+CHACHA20")) << type;
            struct Refused {
                int version;
                const char* ciphers;
                const char* what;
            };
            // The two requirements are tested apart: AES128-GCM-SHA256 is AEAD without forward
            // secrecy, while the ECDHE suites with SHA have forward secrecy without AEAD.
            for (const Refused& r :
                 {Refused{TLS1_1_VERSION, "ALL", "TLS 1.1"},
                  Refused{TLS1_2_VERSION, "AES128-SHA:AES256-SHA", "RSA key exchange, CBC"},
                  Refused{TLS1_2_VERSION, "AES128-GCM-SHA256", "RSA key exchange"},
                  Refused{TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA", "CBC-SHA1"},
                  Refused{TLS1_2_VERSION, "DHE-RSA-AES128-SHA256", "CBC"}}) {
                EXPECT_FALSE(handshake(port, r.version, r.ciphers)) << type << ": " << r.what;
            }
        }
        // The operator's own list, and only TLS 1.3 when asked.
        options.tlsCiphers = "ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA";
        {
            RunningServer running(options, noReplayExpected());
            EXPECT_TRUE(
                handshake(running.port(), TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA"))
                << type;
        }
        // The list is cleared again so that the minimum version is the only setting that differs
        // from the default.
        options.tlsCiphers.clear();
        options.tlsMinVersion = "1.3";
        {
            RunningServer running(options, noReplayExpected());
            EXPECT_FALSE(handshake(running.port(), TLS1_2_VERSION, "ECDHE+AESGCM")) << type;
            EXPECT_TRUE(handshake(running.port(), TLS1_3_VERSION, nullptr)) << type;
        }
    }
    auto options = RunningServer::testOptions();
    options.cert = cert;
    options.key = key;
    options.tlsCiphers = "NOT-A-SUITE";
    // The certificate and key of the loop's last round are still in place, so the unknown suite is
    // what is wrong. The server must refuse to start rather than fall back to another list.
    EXPECT_THROW(RunningServer(options, noReplayExpected()), std::runtime_error);
    fs::remove_all(dir);
}

} // namespace
} // namespace glintway::server::test
