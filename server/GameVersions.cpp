/*
 * Keeps the list of accepted game versions, tests a version against it by exact text, and words
 * the refusal for others.
 */
#include "server/GameVersions.hpp"

#include "contract/GameVersion.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace glintway::server {

GameVersions::GameVersions(const std::vector<std::string>& sameRules) {
    // This build's own version goes in first, so it is known even when the operator lists none.
    versions_.emplace_back(GameVersion::current());
    for (const auto& v : sameRules) {
        // A version given twice is kept once, which keeps the refusal's list short.
        if (!knows(v)) {
            versions_.push_back(v);
        }
    }
}

bool GameVersions::knows(std::string_view version) const {
    return std::find(versions_.begin(), versions_.end(), version) != versions_.end();
}

std::string GameVersions::refusal(std::string_view version) const {
    return fmt::format("{} (it was played on {}; this server replays {})", kUpdateMessage, version,
                       fmt::join(versions_, ", "));
}

} // namespace glintway::server
