// The server facing clients by itself: thousands of slow and silent
// connections are closed at their deadlines while a real client is still
// answered, and the caps on connections keep probes answered.
#include "RawHttp.hpp"
#include "RunningServer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace glintway::server::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 127.1.x.y: many client addresses, a few connections each (as on the internet).
std::string address(int i) {
    return fmt::format("127.1.{}.{}", i / 200, i % 200 + 1);
}

TEST(ConnectionTest, SlowAndSilentConnectionsAreClosedAtTheirDeadlinesWhileARealClientIsAnswered) {
    RawHttp::raiseFileLimit();
    auto options = RunningServer::testOptions();
    options.readTimeoutSeconds = 2; // a whole head
    options.bodyTimeoutSeconds = 2; // a whole body
    options.keepAliveSeconds = 2;   // silence
    RunningServer running(options, noReplayExpected());

    constexpr int kDribbleHeads = 500;
    constexpr int kDribbleBodies = 500;
    constexpr int kSilent = 1000;
    constexpr int kSlow = kDribbleHeads + kDribbleBodies + kSilent;
    std::vector<RawHttp> slow;
    std::vector<Clock::time_point> began;
    slow.reserve(kSlow);
    for (int i = 0; i < kSlow; ++i) {
        slow.emplace_back(running.port(), address(i));
        began.push_back(Clock::now());
        if (i < kDribbleHeads) {
            ASSERT_TRUE(slow.back().send("GET /v1/daily HTTP/1.1\r\nX-Slow: "));
        } else if (i < kDribbleHeads + kDribbleBodies) {
            ASSERT_TRUE(slow.back().send("POST /v1/players HTTP/1.1\r\nContent-Length: 4000\r\n\r\n{"));
        }
    }

    // The real client, from an address of its own, all the while.
    std::atomic<bool> done{false};
    std::vector<double> latencies;
    int failures = 0;
    std::thread real([&] {
        RawHttp c(running.port());
        while (!done) {
            const auto start = Clock::now();
            if (!c.send(RawHttp::get(latencies.size() % 2 == 0 ? "/v1/boards/colours" : "/v1/daily"))) {
                ++failures;
                break;
            }
            const auto r = c.read(5s);
            if (!r || r->status != 200) {
                ++failures;
                break;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(10ms); // a client's pace, not a wait for the server
        }
    });

    // A byte every 250 ms to each dribbler still open (a per-byte timer would
    // never fire); every close is noted as it happens.
    std::vector<std::optional<Clock::time_point>> closed(kSlow);
    int open = kSlow;
    const auto giveUp = Clock::now() + 20s;
    auto nextByte = Clock::now() + 250ms;
    while (open > 0 && Clock::now() < giveUp) {
        std::vector<pollfd> fds;
        std::vector<int> which;
        for (int i = 0; i < kSlow; ++i) {
            if (!closed[static_cast<std::size_t>(i)]) {
                fds.push_back({slow[static_cast<std::size_t>(i)].fd(), POLLIN, 0});
                which.push_back(i);
            }
        }
        const auto wait = std::max<long>(
            1, std::chrono::duration_cast<std::chrono::milliseconds>(nextByte - Clock::now()).count());
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait)) > 0) {
            for (std::size_t k = 0; k < fds.size(); ++k) {
                if (fds[k].revents != 0) {
                    char buf[512];
                    if (::recv(fds[k].fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) {
                        closed[static_cast<std::size_t>(which[k])] = Clock::now();
                        --open;
                    }
                }
            }
        }
        if (Clock::now() >= nextByte) {
            for (int i = 0; i < kDribbleHeads + kDribbleBodies; ++i) {
                if (!closed[static_cast<std::size_t>(i)]) {
                    (void)slow[static_cast<std::size_t>(i)].send("x");
                }
            }
            nextByte += 250ms;
        }
    }
    done = true;
    real.join();

    // Every slow connection closed at its deadline (2 s from its first byte
    // or from its connect), not before, and not long after on a busy machine.
    int early = 0;
    int late = 0;
    for (int i = 0; i < kSlow; ++i) {
        ASSERT_TRUE(closed[static_cast<std::size_t>(i)]) << "connection " << i << " was never closed";
        const auto took = *closed[static_cast<std::size_t>(i)] - began[static_cast<std::size_t>(i)];
        early += took < 1900ms ? 1 : 0;
        late += took > 6s ? 1 : 0;
    }
    EXPECT_EQ(early, 0) << "closed before their deadline";
    EXPECT_EQ(late, 0) << "closed long after their deadline";
    EXPECT_EQ(failures, 0);
    ASSERT_GT(latencies.size(), 20u);
    std::sort(latencies.begin(), latencies.end());
    std::printf("real client: %zu requests among %d slow connections, p50 %.1f ms, p99 %.1f ms\n",
                latencies.size(), kSlow, latencies[latencies.size() / 2],
                latencies[latencies.size() * 99 / 100]);
}

TEST(ConnectionTest, PastTheCapsOnlyProbesAreServedAndOtherAddressesGoOn) {
    auto options = RunningServer::testOptions();
    options.maxConnectionsPerAddress = 4;
    options.maxConnections = 12;
    options.keepAliveSeconds = 30;
    RunningServer running(options, noReplayExpected());

    std::vector<RawHttp> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(running.port(), "127.2.0.1");
        ASSERT_TRUE(held.back().send(RawHttp::get("/livez")));
        ASSERT_TRUE(held.back().read());
    }
    {
        // A fifth from that address: probes yes, work no; closed after one answer.
        RawHttp work(running.port(), "127.2.0.1");
        ASSERT_TRUE(work.send(RawHttp::get("/v1/daily")));
        const auto r = work.read();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 503);
        EXPECT_EQ(r->header("Retry-After"), "1");
        EXPECT_TRUE(work.waitClosed(3s));
        RawHttp probe(running.port(), "127.2.0.1");
        ASSERT_TRUE(probe.send(RawHttp::get("/readyz")));
        const auto ready = probe.read();
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->status, 200);
    }
    // Another address is served as usual.
    RawHttp other(running.port(), "127.2.0.2");
    ASSERT_TRUE(other.send(RawHttp::get("/v1/daily")));
    auto r = other.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // The overall cap: 12 open (4 + 1 + 7 more), then only probes.
    for (int i = 0; i < 7; ++i) {
        held.emplace_back(running.port(), fmt::format("127.2.1.{}", i + 1));
        ASSERT_TRUE(held.back().send(RawHttp::get("/livez")));
        ASSERT_TRUE(held.back().read());
    }
    RawHttp over(running.port(), "127.2.2.1");
    ASSERT_TRUE(over.send(RawHttp::get("/v1/boards/colours")));
    r = over.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    RawHttp overProbe(running.port(), "127.2.2.2");
    ASSERT_TRUE(overProbe.send(RawHttp::get("/livez")));
    r = overProbe.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // Once some leave, there is room again.
    held.clear();
    ASSERT_TRUE(running.server().http().waitUntilFewer(2, 5s));
    RawHttp back(running.port(), "127.2.0.1");
    ASSERT_TRUE(back.send(RawHttp::get("/v1/daily")));
    r = back.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
}

} // namespace
} // namespace glintway::server::test
