// The review's thresholds against what they must tell apart: the game's
// autoplayer and crude scripts on one side, generated hands (log-normal
// reactions and gaps over a wide range of players) on the other. Prints the
// figures server/README.md quotes.
#include "Records.hpp"

#include "server/PlayMeasures.hpp"
#include "server/RunReview.hpp"
#include "verify/RunVerifier.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace glintway::server::test {
namespace {

struct Played {
    RunRecord record;
    RunVerifier::Result replay;
};

Played replayed(RunRecord record) {
    Played p{std::move(record), {}};
    p.replay = RunVerifier::replay(p.record);
    return p;
}

RunReview::Decision review(const Played& p) {
    RunReview::Facts f;
    f.record = &p.record;
    f.measures = PlayMeasures::of(p.record, p.replay.scoreSteps);
    return RunReview::decide(f);
}

// The least and the most a measure took over a set of runs.
struct Range {
    double low = 1e18;
    double high = -1e18;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

struct Summary {
    std::size_t runs = 0;
    std::size_t held = 0;
    Range shortestGap, bursts, reactionMedian, reactionSpread, reactionSame, leadSpread, leadSame;
    void add(const PlayMeasures& m, bool isHeld) {
        ++runs;
        held += isHeld ? 1 : 0;
        shortestGap.add(m.shortestGapMs);
        bursts.add(static_cast<double>(m.burstGaps));
        if (m.reaction.count >= RunReview::kFewestQuick) {
            reactionMedian.add(m.reaction.medianMs);
        }
        if (m.reaction.count >= RunReview::kFewestExact) {
            reactionSpread.add(m.reaction.deviationMs);
            reactionSame.add(m.reaction.sameShare * 100);
        }
        if (m.lead.count >= RunReview::kFewestExact) {
            leadSpread.add(m.lead.deviationMs);
            leadSame.add(m.lead.sameShare * 100);
        }
    }
    void print(const char* what) const {
        if (reactionSpread.low > reactionSpread.high) {
            fmt::print(
                "{}: {} runs, {} held; shortest gap {:.1f}-{:.1f} ms, burst gaps {:.0f}-{:.0f}, reaction "
                "median {:.0f}-{:.0f} ms\n",
                what, runs, held, shortestGap.low, shortestGap.high, bursts.low, bursts.high,
                reactionMedian.low, reactionMedian.high);
            return;
        }
        fmt::print(
            "{}: {} runs, {} held; shortest gap {:.1f}-{:.1f} ms, burst gaps {:.0f}-{:.0f}, reaction "
            "median {:.0f}-{:.0f} ms spread {:.1f}-{:.1f} ms same {:.0f}-{:.0f}%, lead spread {:.1f}-{:.1f} "
            "ms same {:.0f}-{:.0f}%\n",
            what, runs, held, shortestGap.low, shortestGap.high, bursts.low, bursts.high, reactionMedian.low,
            reactionMedian.high, reactionSpread.low, reactionSpread.high, reactionSame.low, reactionSame.high,
            leadSpread.low, leadSpread.high, leadSame.low, leadSame.high);
    }
};

std::vector<Played> autoplayed(std::size_t n, std::uint64_t first, int minScore, int maxScore) {
    std::vector<std::uint64_t> seeds;
    for (std::size_t i = 0; i < n; ++i) {
        seeds.push_back(first + i);
    }
    std::vector<Played> out;
    for (auto& r : Records::autoplayOn(seeds, true, maxScore, minScore)) {
        out.push_back(replayed(std::move(r)));
        const auto& p = out.back();
        EXPECT_TRUE(p.replay.matches()) << p.replay.reason;
        // The replay tells the step of every point, and what it cost.
        EXPECT_EQ(p.replay.scoreSteps.size(), static_cast<std::size_t>(p.record.score));
        EXPECT_TRUE(std::is_sorted(p.replay.scoreSteps.begin(), p.replay.scoreSteps.end()));
        EXPECT_GT(p.replay.cpuSeconds, 0.0);
    }
    return out;
}

TEST(ReviewThresholdsTest, TheAutoplayerIsHeldAndGeneratedHandsAreNot) {
    const auto bots = autoplayed(80, 7000, 10, 120);
    Summary botSummary;
    for (const auto& p : bots) {
        const auto d = review(p);
        botSummary.add(PlayMeasures::of(p.record, p.replay.scoreSteps), d.held);
        EXPECT_TRUE(d.held) << "an autoplayer run of " << p.record.score
                            << " points passed: " << PlayMeasures::of(p.record, p.replay.scoreSteps).text();
    }
    botSummary.print("autoplayer, 10-120 points");

    // Hands from quick and steady to slow and loose, each on a bot's run.
    std::mt19937_64 random(99);
    auto between = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(random);
    };
    Summary handSummary;
    int n = 0;
    for (const auto& p : bots) {
        for (int k = 0; k < 4; ++k) {
            Records::Hand hand;
            hand.reactionMs = between(170, 480);
            hand.reactionSpread = between(0.12, 0.45);
            hand.gapMs = between(100, 260);
            hand.gapSpread = between(0.10, 0.35);
            const Played h = replayed(Records::byHand(p.record, p.replay.scoreSteps, ++n * 31, hand));
            ASSERT_TRUE(h.replay.matches()) << h.replay.reason;
            const auto d = review(h);
            handSummary.add(PlayMeasures::of(h.record, h.replay.scoreSteps), d.held);
            EXPECT_FALSE(d.held) << d.why << " (reaction " << hand.reactionMs << " ms x"
                                 << hand.reactionSpread << ", gap " << hand.gapMs << " ms x" << hand.gapSpread
                                 << ")";
        }
    }
    handSummary.print("generated hands");
    // The margins: the quickest hand against the slowest bot.
    EXPECT_LT(botSummary.reactionMedian.high, RunReview::kQuickestReactionMs);
    EXPECT_GT(handSummary.reactionMedian.low, RunReview::kQuickestReactionMs);
}

TEST(ReviewThresholdsTest, CrudeScriptsAreHeld) {
    // A script taps at one fixed time after each gate, or at one fixed time
    // before it, with taps a fixed gap apart: what a hand-made bot does.
    const auto bots = autoplayed(20, 9000, 12, 60);
    Records::Hand fixed;
    fixed.reactionMs = 250;
    fixed.reactionSpread = 0.0;
    fixed.gapMs = 150;
    fixed.gapSpread = 0.0;
    int n = 0;
    for (const auto& p : bots) {
        const Played delayed = replayed(Records::byHand(p.record, p.replay.scoreSteps, ++n, fixed));
        ASSERT_TRUE(delayed.replay.matches()) << delayed.replay.reason;
        EXPECT_TRUE(review(delayed).held)
            << PlayMeasures::of(delayed.record, delayed.replay.scoreSteps).text();

        // Every gate's taps end 300 ms before it.
        Played ahead = p;
        std::vector<std::uint32_t> gates = p.replay.scoreSteps;
        gates.push_back(p.record.steps);
        ahead.record.inputs.clear();
        std::size_t next = 0;
        for (const auto gate : gates) {
            std::vector<RunRecord::Input> taps;
            while (next < p.record.inputs.size() && p.record.inputs[next].step < gate) {
                taps.push_back(p.record.inputs[next++]);
            }
            for (std::size_t k = 0; k < taps.size(); ++k) {
                ahead.record.inputs.push_back(
                    {gate - 72 - static_cast<std::uint32_t>(36 * (taps.size() - 1 - k)), taps[k].kind});
            }
        }
        ahead = replayed(ahead.record);
        if (!ahead.replay.matches()) {
            continue; // a gate too close to the one before for the script's lead
        }
        EXPECT_TRUE(review(ahead).held) << PlayMeasures::of(ahead.record, ahead.replay.scoreSteps).text();
    }
}

TEST(ReviewThresholdsTest, ShortAutoplayerRunsAreHeldByTheirBurstsOrTheirFlag) {
    // Under a few gates there is too little to judge timing by; a run with
    // more than one burst is held all the same, and the game marks its
    // autoplayer's runs.
    const auto bots = autoplayed(60, 8000, 0, 9);
    Summary s;
    for (const auto& p : bots) {
        s.add(PlayMeasures::of(p.record, p.replay.scoreSteps), review(p).held);
        Played flagged = p;
        flagged.record.autoplayed = true;
        EXPECT_TRUE(review(flagged).held);
    }
    s.print("autoplayer, 0-9 points");
    EXPECT_GT(s.held, 0u);
}

} // namespace
} // namespace glintway::server::test
