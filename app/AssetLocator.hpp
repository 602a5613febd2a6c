#pragma once

#include <string>
#include <vector>

namespace glintway {

// Where the game's assets are. An installed program (<prefix>/bin with
// <prefix>/share/glintway beside it) uses only its own share folder, even
// when it lacks a file: start-up then names the missing file instead of
// quietly taking some build tree's assets. Otherwise the assets beside the
// program (build/bin/../assets, or a copy of the program next to a copy of
// them), then the install folder the build recorded. The build tree's
// folder is a candidate only when the program's place cannot be known.
class AssetLocator {
public:
    // The first folder of `candidates` that holds settings.json; the first
    // candidate when none does (start-up then reports the missing file).
    [[nodiscard]] static std::string find(const std::vector<std::string>& candidates);
    // The candidates for the running program, most specific first.
    [[nodiscard]] static std::vector<std::string> candidates(const std::string& buildAssets,
                                                             const std::string& installAssets);
    // The same for a program at `program` (empty: its place is unknown).
    [[nodiscard]] static std::vector<std::string> candidatesFor(const std::string& program,
                                                                const std::string& buildAssets,
                                                                const std::string& installAssets);
};

} // namespace glintway
