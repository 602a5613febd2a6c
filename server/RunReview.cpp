/*
 * Gathers every reason to hold a run instead of stopping at the first, so a moderator sees them
 * all in one text joined by "; ". The run is held when there is at least one reason. The rules on
 * flags and score need the record; those on timing use only the measures.
 */
#include "server/RunReview.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace glintway::server {

namespace {

// The spread's reason to hold, or "" when a hand could have played it.
std::string tooExact(const char* what, const PlayMeasures::Spread& s) {
    if (s.count >= RunReview::kFewestIdentical && s.sameShare >= 1.0) {
        return fmt::format("{} the same within 8.3 ms at all {} gates", what, s.count);
    }
    // From 5 to 9 gates only the test above can hold a run; the two below need 10.
    if (s.count < RunReview::kFewestExact) {
        return {};
    }
    if (s.deviationMs < RunReview::kNarrowestSpreadMs) {
        return fmt::format("{} {:.0f}±{:.1f} ms over {} gates", what, s.medianMs, s.deviationMs, s.count);
    }
    if (s.sameShare >= RunReview::kMostSameShare) {
        return fmt::format("{} the same within 8.3 ms at {:.0f}% of {} gates", what, s.sameShare * 100.0,
                           s.count);
    }
    return {};
}

} // namespace

RunReview::Decision RunReview::decide(const Facts& facts) {
    std::vector<std::string> why;
    if (facts.record != nullptr && facts.record->autoplayed) {
        why.emplace_back("played by the game's autoplayer");
    }
    if (facts.ceiling && facts.record != nullptr && facts.record->score > *facts.ceiling) {
        why.push_back(
            fmt::format("score {} above the board's ceiling {}", facts.record->score, *facts.ceiling));
    }
    if (facts.removedRuns > 0) {
        why.push_back(fmt::format("{} earlier run(s) of the player removed", facts.removedRuns));
    }
    const PlayMeasures& m = facts.measures;
    // One burst gap passes, two hold the run.
    if (m.burstGaps > kMostBurstGaps) {
        why.push_back(fmt::format("{} taps within {:.0f} ms of the one before (shortest {:.1f} ms)",
                                  m.burstGaps, PlayMeasures::kBurstGapMs, m.shortestGapMs));
    }
    // Four gates with a median of 110 ms hold the run; three such gates do not.
    if (m.reaction.count >= kFewestQuick && m.reaction.medianMs < kQuickestReactionMs) {
        why.push_back(fmt::format("taps {:.0f} ms after each gate (median of {})", m.reaction.medianMs,
                                  m.reaction.count));
    }
    // The elements of a braced list are const, so reason is a copy that can be moved from.
    for (auto reason : {tooExact("reaction", m.reaction), tooExact("lead", m.lead)}) {
        if (!reason.empty()) {
            why.push_back(std::move(reason));
        }
    }
    Decision d;
    d.held = !why.empty();
    d.why = fmt::format("{}", fmt::join(why, "; "));
    return d;
}

} // namespace glintway::server
