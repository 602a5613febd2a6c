/*
 * Checks a pool that replays submitted runs on worker threads behind a queue of limited length and
 * hands each result back through a future. One test holds both workers at a gate so that the queue
 * fills, sees the next run refused, then opens the gate and lets the destructor finish the rest.
 * The other makes a replay throw. The score given to each run comes back in its result and so
 * tells which run a future belongs to.
 */
#include "server/VerifierPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace glintway::server {
namespace {

RunVerifier::Result answer(std::int32_t score) {
    RunVerifier::Result r;
    r.outcome = RunVerifier::Result::Outcome::matches;
    r.score = score;
    return r;
}

TEST(VerifierPoolTest, TheQueueIsBoundedAndEveryQueuedRunIsReplayedBeforeTheEnd) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> entered{0};
    std::atomic<int> replayed{0};
    RunVerifier::Limits limits;
    limits.maxCpuSeconds = 1.5;
    std::vector<std::future<RunVerifier::Result>> results;
    {
        VerifierPool pool(
            [&](const RunRecord& r, const RunVerifier::Limits& l) {
                EXPECT_EQ(l.maxCpuSeconds, 1.5); // the limits reach every replay
                ++entered;
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return open; });
                ++replayed;
                return answer(r.score);
            },
            2, 3, limits);
        for (int i = 0; i < 5; ++i) { // two at work, three waiting
            RunRecord r;
            r.score = i;
            auto f = pool.submit(r);
            ASSERT_TRUE(f) << i;
            results.push_back(std::move(*f));
        }
        // Once both workers have taken a run, the queue holds exactly the other three.
        while (entered < 2) {
            std::this_thread::yield();
        }
        EXPECT_EQ(pool.waiting(), 3u);
        EXPECT_FALSE(pool.submit(RunRecord{})); // full: refused at once
        {
            // Set under the mutex, or a worker between its check and its sleep could miss the
            // notification.
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    } // the destructor replays what is queued
    EXPECT_EQ(replayed, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(i)].get().score, i);
    }
}

TEST(VerifierPoolTest, AReplayThatThrowsReachesItsCallerAndTheWorkerGoesOn) {
    VerifierPool pool(
        [](const RunRecord& r, const RunVerifier::Limits&) {
            if (r.score == 1) {
                throw std::runtime_error("broken");
            }
            return answer(r.score);
        },
        1, 4, {});
    // With a single worker, the good run can only be answered by the thread that met the
    // exception.
    RunRecord bad;
    bad.score = 1;
    RunRecord good;
    good.score = 2;
    auto f1 = pool.submit(bad);
    auto f2 = pool.submit(good);
    ASSERT_TRUE(f1 && f2);
    EXPECT_THROW(f1->get(), std::runtime_error);
    EXPECT_EQ(f2->get().score, 2);
}

} // namespace
} // namespace glintway::server
