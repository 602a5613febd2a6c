/*
 * Looks a board's ceiling up by linear scan, with daily boards sharing the key "daily"; an empty
 * result means the board has none.
 */
#include "server/ScoreCeilings.hpp"

namespace glintway::server {

std::optional<std::int32_t> ScoreCeilings::of(const BoardName& board) const {
    const std::string key = board.kind() == BoardName::Kind::daily ? "daily" : board.text();
    std::optional<std::int32_t> ceiling;
    for (const auto& [name, score] : ceilings_) {
        if (name == key) {
            ceiling = score; // the last one given counts
        }
    }
    return ceiling;
}

} // namespace glintway::server
