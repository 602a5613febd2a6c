/*
 * Turns the running program's own path into a list of asset folders and picks the first that holds
 * settings.json. The list's order is its priority, since the search stops at the first hit.
 */
#include "app/AssetLocator.hpp"

#include <filesystem>
#include <system_error>

namespace glintway {

namespace fs = std::filesystem;

std::string AssetLocator::find(const std::vector<std::string>& candidates) {
    for (const std::string& dir : candidates) {
        std::error_code ec;
        // With an error code, a folder that cannot be read counts as a miss instead of throwing.
        if (!dir.empty() && fs::is_regular_file(fs::path(dir) / "settings.json", ec)) {
            return dir;
        }
    }
    return candidates.empty() ? std::string() : candidates.front();
}

std::vector<std::string> AssetLocator::candidates(const std::string& buildAssets,
                                                  const std::string& installAssets) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link becomes an empty program path, which candidatesFor takes as unknown.
    return candidatesFor(ec ? std::string() : self.string(), buildAssets, installAssets);
}

std::vector<std::string> AssetLocator::candidatesFor(const std::string& program,
                                                     const std::string& buildAssets,
                                                     const std::string& installAssets) {
    if (program.empty()) {
        return {installAssets, buildAssets};
    }
    // Drops the file name and its folder: /opt/g/bin/glintway gives /opt/g, so share is
    // /opt/g/share/glintway.
    const fs::path prefix = fs::path(program).parent_path().parent_path();
    const fs::path share = prefix / "share" / "glintway";
    std::error_code ec;
    if (fs::is_directory(share, ec)) {
        return {share.string()}; // installed: its own assets or none
    }
    // The build tree's own program finds the build's assets here.
    return {(prefix / "assets").string(), installAssets};
}

} // namespace glintway
