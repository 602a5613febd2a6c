// The measures of a run's inputs, worked out by hand on small records, and
// the review's rules on them.
#include "server/PlayMeasures.hpp"
#include "server/RunReview.hpp"

#include <gtest/gtest.h>

namespace glintway::server {
namespace {

using Kind = RunRecord::InputKind;

TEST(PlayMeasuresTest, GapsReactionsAndLeadsAreMeasuredAgainstTheGates) {
    RunRecord r;
    r.steps = 2000;
    // Gates met at 600, 1000 and 1500; the run ends (a miss) at 2000.
    r.inputs = {{100, Kind::press},  {101, Kind::key},  // two taps for gate 1, a step apart
                {660, Kind::press},                     // gate 2: 60 steps after gate 1
                {1240, Kind::key},   {1300, Kind::key}, // gate 3, after nothing at gate 2's pass
                {1700, Kind::press}, {2000, Kind::end}};
    const auto m = PlayMeasures::of(r, {600, 1000, 1500});
    EXPECT_EQ(m.taps, 6u);
    EXPECT_EQ(m.points, 3u);
    EXPECT_NEAR(m.shortestGapMs, 1000.0 / 240, 1e-9);
    EXPECT_EQ(m.burstGaps, 1u);
    // Reactions: gate 2 after gate 1 (60 steps), gate 3 after gate 2 (240),
    // the end's gate after gate 3 (200).
    EXPECT_EQ(m.reaction.count, 3u);
    EXPECT_NEAR(m.reaction.medianMs, 200 * 1000.0 / 240, 1e-9);
    EXPECT_NEAR(m.reaction.deviationMs, 40 * 1000.0 / 240, 1e-9);
    // Leads: 600-101, 1000-660, 1500-1300 (the end is no gate).
    EXPECT_EQ(m.lead.count, 3u);
    EXPECT_NEAR(m.lead.medianMs, 340 * 1000.0 / 240, 1e-9);
    EXPECT_NEAR(m.lead.sameShare, 1.0 / 3, 1e-9);
    EXPECT_NE(m.text().find("bursts 1 "), std::string::npos) << m.text();
    EXPECT_EQ(m.json()["lead"]["count"], 3);

    // Nothing to measure is no fault.
    RunRecord empty;
    empty.steps = 10;
    const auto none = PlayMeasures::of(empty, {});
    EXPECT_EQ(none.taps, 0u);
    EXPECT_EQ(none.reaction.count, 0u);
    EXPECT_FALSE(RunReview::decide({&empty, none, std::nullopt, 0}).held);
}

TEST(RunReviewTest, EachRuleHoldsOnItsOwnAndSaysWhy) {
    RunRecord r;
    r.score = 50;
    PlayMeasures fine;
    fine.reaction = {12, 300.0, 60.0, 0.1};
    fine.lead = {12, 900.0, 200.0, 0.1};
    struct Case {
        const char* what;
        RunReview::Facts facts;
        const char* says; // "" for not held
    };
    auto with = [&](auto edit) {
        RunReview::Facts f{&r, fine, std::nullopt, 0};
        edit(f);
        return f;
    };
    RunRecord flagged = r;
    flagged.autoplayed = true;
    const Case cases[] = {
        {"a hand", with([](RunReview::Facts&) {}), ""},
        {"the autoplay flag", with([&](RunReview::Facts& f) { f.record = &flagged; }), "autoplayer"},
        {"above the ceiling", with([](RunReview::Facts& f) { f.ceiling = 49; }), "ceiling 49"},
        {"at the ceiling", with([](RunReview::Facts& f) { f.ceiling = 50; }), ""},
        {"a removed run before", with([](RunReview::Facts& f) { f.removedRuns = 1; }), "removed"},
        {"one slip", with([](RunReview::Facts& f) { f.measures.burstGaps = 1; }), ""},
        {"two bursts", with([](RunReview::Facts& f) { f.measures.burstGaps = 2; }), "within 40 ms"},
        {"quick reactions", with([](RunReview::Facts& f) { f.measures.reaction.medianMs = 90; }),
         "after each gate"},
        {"exact reactions", with([](RunReview::Facts& f) { f.measures.reaction.deviationMs = 2; }),
         "reaction 300±2"},
        {"reactions alike", with([](RunReview::Facts& f) { f.measures.reaction.sameShare = 0.7; }),
         "the same"},
        {"exact leads", with([](RunReview::Facts& f) { f.measures.lead.deviationMs = 0; }), "lead 900±0"},
        {"too few gates to judge", with([](RunReview::Facts& f) {
             f.measures.lead = {6, 900.0, 0.0, 0.5};
         }),
         ""},
        {"few gates, all alike", with([](RunReview::Facts& f) {
             f.measures.lead = {5, 900.0, 0.0, 1.0};
         }),
         "at all 5 gates"},
    };
    for (const auto& c : cases) {
        const auto d = RunReview::decide(c.facts);
        EXPECT_EQ(d.held, *c.says != '\0') << c.what << ": " << d.why;
        EXPECT_NE(d.why.find(c.says), std::string::npos) << c.what << ": " << d.why;
    }
}

} // namespace
} // namespace glintway::server
