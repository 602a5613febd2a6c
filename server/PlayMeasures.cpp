#include "server/PlayMeasures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace glintway::server {

namespace {

// The values are in steps; `msPerStep` turns them into milliseconds.
PlayMeasures::Spread spreadOf(std::vector<std::uint32_t> steps, double msPerStep) {
    PlayMeasures::Spread s;
    s.count = steps.size();
    if (steps.empty()) {
        return s;
    }
    std::sort(steps.begin(), steps.end());
    const std::size_t n = steps.size();
    const double median = n % 2 == 1 ? steps[n / 2] : (steps[n / 2 - 1] + steps[n / 2]) / 2.0;
    s.medianMs = median * msPerStep;
    std::vector<double> distance;
    distance.reserve(n);
    for (const auto v : steps) {
        distance.push_back(std::abs(v - median));
    }
    std::nth_element(distance.begin(), distance.begin() + static_cast<std::ptrdiff_t>(n / 2), distance.end());
    s.deviationMs = distance[n / 2] * msPerStep;
    // The fullest window of two steps ([v, v + 1]) over the sorted values.
    std::size_t best = 0;
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        while (steps[i] - steps[j] > 1) {
            ++j;
        }
        best = std::max(best, i - j + 1);
    }
    s.sameShare = static_cast<double>(best) / static_cast<double>(n);
    return s;
}

std::string percent(double share) {
    return fmt::format("{:.0f}%", share * 100.0);
}

} // namespace

PlayMeasures PlayMeasures::of(const RunRecord& record, const std::vector<std::uint32_t>& scoreSteps) {
    PlayMeasures m;
    const double msPerStep = record.stepRate > 0 ? 1000.0 / record.stepRate : 0.0;
    std::vector<std::uint32_t> taps;
    for (const auto& in : record.inputs) {
        if (in.kind != RunRecord::InputKind::end) {
            taps.push_back(in.step);
        }
    }
    m.taps = taps.size();
    m.points = scoreSteps.size();
    std::uint32_t shortest = 0;
    for (std::size_t i = 1; i < taps.size(); ++i) {
        const std::uint32_t gap = taps[i] - taps[i - 1];
        shortest = i == 1 ? gap : std::min(shortest, gap);
        if (gap * msPerStep < kBurstGapMs) {
            ++m.burstGaps;
        }
    }
    m.shortestGapMs = shortest * msPerStep;

    // Gate g is met at gates[g]; the run ends at the gate after the last point.
    std::vector<std::uint32_t> gates = scoreSteps;
    gates.push_back(record.steps);
    std::vector<std::uint32_t> reactions;
    std::vector<std::uint32_t> leads;
    std::size_t t = 0;
    for (std::size_t g = 0; g < gates.size(); ++g) {
        const std::size_t first = t;
        while (t < taps.size() && taps[t] < gates[g]) {
            ++t;
        }
        if (t == first) {
            continue; // the gate needed no tap
        }
        if (g > 0) {
            reactions.push_back(taps[first] - gates[g - 1]);
        }
        // The gate of the run's end may be no gate (the player left).
        if (g + 1 < gates.size()) {
            leads.push_back(gates[g] - taps[t - 1]);
        }
    }
    m.reaction = spreadOf(std::move(reactions), msPerStep);
    m.lead = spreadOf(std::move(leads), msPerStep);
    return m;
}

std::string PlayMeasures::text() const {
    return fmt::format("taps {} points {} gap_min {:.1f}ms bursts {} reaction {:.0f}±{:.0f}ms same {} "
                       "lead {:.0f}±{:.0f}ms same {}",
                       taps, points, shortestGapMs, burstGaps, reaction.medianMs, reaction.deviationMs,
                       percent(reaction.sameShare), lead.medianMs, lead.deviationMs, percent(lead.sameShare));
}

nlohmann::json PlayMeasures::json() const {
    auto spread = [](const Spread& s) {
        return nlohmann::json{{"count", s.count},
                              {"median_ms", s.medianMs},
                              {"deviation_ms", s.deviationMs},
                              {"same_share", s.sameShare}};
    };
    return nlohmann::json{{"taps", taps},
                          {"points", points},
                          {"shortest_gap_ms", shortestGapMs},
                          {"burst_gaps", burstGaps},
                          {"reaction", spread(reaction)},
                          {"lead", spread(lead)}};
}

} // namespace glintway::server
