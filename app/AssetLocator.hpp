#pragma once

#include <string>
#include <vector>

namespace glintway {

// Where the game's assets are: beside the program as installed
// (<prefix>/bin/../share/glintway), beside it in the build tree
// (build/bin/../assets), then the folders the build recorded.
class AssetLocator {
public:
    // The first folder of `candidates` that holds settings.json; the first
    // candidate when none does (start-up then reports the missing file).
    [[nodiscard]] static std::string find(const std::vector<std::string>& candidates);
    // The candidates for the running program, most specific first.
    [[nodiscard]] static std::vector<std::string> candidates(const std::string& buildAssets,
                                                             const std::string& installAssets);
};

} // namespace glintway
