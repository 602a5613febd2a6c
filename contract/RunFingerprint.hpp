#pragma once

#include "contract/RunRecord.hpp"

#include <string>
#include <string_view>

namespace glintway {

// What makes two runs one run on a board: what the run does, not its bytes.
// The store keeps one run per board and fingerprint, so a run sent twice, or
// copied from the board and sent again (edited or not), is the same run.
// The fingerprint is "play:" and a SHA-256 (hex) of the mode, the seed, the
// step rate and every input at its step, where a press and a key (which play
// the same) count the same; the game version, the score claimed, the ticket
// and the flags are left out. Two players on one seed are two runs unless
// their inputs come at the very same steps.
//
// Servers before run tickets stored "seed:N" on the colour and shape boards
// and "inputs:HEX" (press and key apart) on daily boards; the server rewrites
// those to the current form from the stored records when it starts.
class RunFingerprint {
public:
    [[nodiscard]] static std::string of(const RunRecord& record);
    // A fingerprint of the current form (not one a server stored before).
    [[nodiscard]] static bool isCurrent(std::string_view fingerprint) noexcept;
};

} // namespace glintway
