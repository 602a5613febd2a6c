#pragma once

#include <cstddef>
#include <string>

namespace engine {
class World;
}

namespace glintway {

// What earlier runs of the game left in its data folder that nothing else
// would ever clear: the temporaries of writes cut off by a kill or a power
// cut (this version's and older ones', of the game's own files only, regular
// files only, never what a link points at), in the data folder, runs/,
// leaderboard/ and fernvault.data/; and those folders' rights, where an older
// version made them open to everyone. Done at start, before anything writes
// there, and only by the copy that holds the folder's lock (another copy may
// be in the middle of a write).
class LeftoverFiles {
public:
    // The temporaries removed.
    static std::size_t clear(engine::World& world);
    // The same on a data folder, for a copy known to hold its lock.
    static std::size_t clearFolder(const std::string& dataFolder, const std::string& localDataFolder,
                                   engine::World& world);
};

} // namespace glintway
