#include "app/AssetLocator.hpp"

#include <filesystem>
#include <system_error>

namespace glintway {

std::string AssetLocator::find(const std::vector<std::string>& candidates) {
    for (const std::string& dir : candidates) {
        std::error_code ec;
        if (!dir.empty() && std::filesystem::is_regular_file(std::filesystem::path(dir) / "settings.json", ec)) {
            return dir;
        }
    }
    return candidates.empty() ? std::string() : candidates.front();
}

std::vector<std::string> AssetLocator::candidates(const std::string& buildAssets, const std::string& installAssets) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path bin = self.parent_path();
        // An installed copy first: it must not pick up a build tree that happens to exist.
        out.push_back((bin.parent_path() / "share" / "glintway").string());
        out.push_back((bin.parent_path() / "assets").string());
    }
    out.push_back(installAssets);
    out.push_back(buildAssets);
    return out;
}

} // namespace glintway
