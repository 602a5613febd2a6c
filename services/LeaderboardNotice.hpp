#pragma once

#include <cstddef>
#include <string>

namespace glintway {

// Something about the leaderboard the player is to be told, beyond the
// outcome of a send (the app shows it as a toast).
struct LeaderboardNotice {
    enum class Kind {
        // A player or outbox file could not be read (damaged, too large, not
        // a file) and was moved aside: `file` is its name, `detail` why.
        fileSetAside,
        // Runs of an earlier session wait to be sent (`count`).
        runsWaiting,
        // The server no longer knows the player: a new one is made with the
        // next send; the old id and token are kept for an operator.
        newPlayer,
        // The player or the outbox could not be saved (`detail`).
        notSaved,
    };
    Kind kind = Kind::fileSetAside;
    std::string file;
    std::string detail;
    std::size_t count = 0;
};

} // namespace glintway
