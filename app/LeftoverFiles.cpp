/*
 * Deletes temporaries left by interrupted writes and sets the rights of the folders they lie in.
 * clear() works out the two base folders and passes them to clearFolder(), which goes through four
 * places, each paired with a test of which file names are the game's. In each place the rights are
 * set before the temporaries are removed, and the counts add up to one total.
 */
#include "app/LeftoverFiles.hpp"

#include "engine/Application.hpp"
#include "engine/SafeFile.hpp"
#include "engine/World.hpp"
#include "services/JournalAnalyticsSdk.hpp"
#include "services/OvGlobals.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace glintway {

namespace fs = std::filesystem;

std::size_t LeftoverFiles::clear(engine::World& world) {
    // Without the hold on the data folder nothing is touched, since another copy may be writing
    // there.
    if (!world.preferences().holdsDataFolder()) {
        return 0;
    }
    const engine::Application& app = world.application();
    return clearFolder(app.persistentDataPath(),
                       OvGlobals::LocalDataPathFor(app.platform(), app.persistentDataPath()), world);
}

std::size_t LeftoverFiles::clearFolder(const std::string& dataFolder, const std::string& localDataFolder,
                                       engine::World& world) {
    struct Place {
        std::string folder;
        // The files of the game's that live there.
        std::function<bool(std::string_view)> ours;
    };
    const std::vector<Place> places{
        {dataFolder,
         [](std::string_view f) {
             return f.starts_with("screencapture_") && f.ends_with(".png");
         }},
        {(fs::path(dataFolder) / "runs").string(),
         [](std::string_view f) {
             return f.ends_with(".gwr");
         }},
        {(fs::path(dataFolder) / "leaderboard").string(),
         [](std::string_view f) {
             return f.ends_with(".json");
         }},
        {localDataFolder,
         [](std::string_view f) {
             return f == JournalAnalyticsSdk::kInstallIdFile || f == JournalAnalyticsSdk::kJournalFile;
         }},
    };
    std::size_t removed = 0;
    for (const Place& p : places) {
        // Only this copy is trimmed. The comparison with dataFolder below uses p.folder as given,
        // so it still matches when the path came with a trailing slash.
        std::string folder = p.folder;
        // "saves//" becomes "saves", while the size test keeps a bare "/" from turning into an
        // empty path.
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back(); // a link in its place is not to be looked through
        }
        // The data folder by the lock this copy holds in it, the others by their names.
        engine::Application::makePrivate(folder, p.folder != dataFolder, world.log());
        removed += engine::SafeFile::removeTemporaries(folder, p.ours);
    }
    // The message names only the data folder, though the count covers all four places.
    if (removed > 0) {
        world.log().log(
            fmt::format("removed {} temporary file(s) that earlier writes left in {}", removed, dataFolder));
    }
    return removed;
}

} // namespace glintway
