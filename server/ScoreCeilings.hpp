#pragma once

#include "contract/BoardName.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glintway::server {

// The scores an operator sets per board (--score-ceiling colours=900,
// daily=400): a run above its board's is held for review, whatever else it
// shows. "daily" stands for every day's board. None set: no ceiling.
class ScoreCeilings {
public:
    explicit ScoreCeilings(std::vector<std::pair<std::string, std::int32_t>> ceilings)
        : ceilings_(std::move(ceilings)) {}

    [[nodiscard]] std::optional<std::int32_t> of(const BoardName& board) const;

private:
    std::vector<std::pair<std::string, std::int32_t>> ceilings_;
};

} // namespace glintway::server
