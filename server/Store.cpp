/*
 * Shared arithmetic and rules for the stores, all static and without database access. One part
 * turns the move of a board entry into rank index changes, another words the answer to a repeated
 * run, and the last two map between a week's board and the runs that count on it.
 */
#include "server/Store.hpp"

#include "contract/BoardName.hpp"

#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>

namespace glintway::server {

namespace {

std::int64_t msOf(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

} // namespace

std::vector<Store::IndexDelta> Store::indexDeltas(std::optional<std::int64_t> from,
                                                  std::optional<std::int64_t> to) {
    std::map<std::pair<int, std::int64_t>, std::int64_t> deltas;
    auto add = [&](std::int64_t key, std::int64_t d) {
        // Both ends add into one map, so a bucket holding the old and the new key sums to 0 and is
        // dropped below. At one score, moving from seq 5000 to 3000 changes only two fine blocks,
        // 4 apart from 2 in their low bits.
        deltas[{0, scoreOfKey(key)}] += d;
        deltas[{1, key >> kCoarseShift}] += d;
        deltas[{2, key >> kFineShift}] += d;
    };
    if (to) {
        add(*to, 1);
    }
    if (from) {
        add(*from, -1);
    }
    std::vector<IndexDelta> out;
    for (const auto& [where, d] : deltas) {
        if (d != 0) {
            out.push_back({where.first, where.second, d});
        }
    }
    return out;
}

Store::ReviewedResult Store::earlierRunAnswer(std::string runId, std::int32_t score,
                                              const std::string& status, bool samePlayer) {
    ReviewedResult r;
    r.submit.runId = std::move(runId);
    r.submit.score = score;
    // Tested before the player, so anyone's copy of a removed run gets this answer; submit.kind
    // keeps its default, and plainOf turns it into taken.
    if (status == "removed") {
        r.kind = ReviewedResult::Kind::removed;
    } else if (!samePlayer) {
        r.kind = ReviewedResult::Kind::taken;
        r.submit.kind = SubmitResult::Kind::taken;
    } else {
        r.kind = ReviewedResult::Kind::repeated;
        r.held = status == "held";
        r.submit.kind = SubmitResult::Kind::repeated;
    }
    return r;
}

Store::RunsOf Store::runsOf(const std::string& board) {
    const auto name = BoardName::parse(board);
    if (!name || name->kind() != BoardName::Kind::weekly) {
        // Unparsable names also land here, with the time range left open.
        return RunsOf{board};
    }
    const auto start = BoardName::startOfWeek(name->week());
    // The end is exclusive: a run accepted exactly then belongs to the next week.
    return RunsOf{RunRecord::modeName(name->mode()), msOf(start), msOf(start + std::chrono::weeks{1})};
}

std::string Store::weekOf(const std::string& board, std::int64_t acceptedMs) {
    const auto name = BoardName::parse(board);
    if (!name) {
        return {};
    }
    try {
        const auto week =
            name->weekBoardAt(std::chrono::system_clock::time_point(std::chrono::milliseconds(acceptedMs)));
        return week ? week->text() : std::string();
    } catch (const std::invalid_argument&) {
        return {}; // before the first week a board can have (2000)
    }
}

} // namespace glintway::server
