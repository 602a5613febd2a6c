#pragma once

#include "contract/BoardName.hpp"
#include "contract/RunRecord.hpp"

#include <string>

namespace glintway {

// What makes two runs one run on a board: the store keeps one run per board
// and fingerprint, so a run sent twice (or copied from the board and sent
// again) is the same run. On the colour and shape boards every run gets a
// fresh seed, so the seed is the run; everyone plays the daily seed, so there
// the inputs themselves are the run (a SHA-256 of the mode, the seed, the
// step rate and every input at its step).
class RunFingerprint {
public:
    [[nodiscard]] static std::string of(const BoardName& board, const RunRecord& record);
};

} // namespace glintway
