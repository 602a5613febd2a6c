#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glintway::server {

// The game versions whose runs this server can replay: its own verifier's
// (contract/GameVersion, this build), and those an operator lists because
// they play by the same rules (--replay-versions). A run of any other
// version is refused as unknown_version with words the game shows.
class GameVersions {
public:
    static constexpr const char* kUpdateMessage = "Update the game to send this run";

    explicit GameVersions(const std::vector<std::string>& sameRules);

    [[nodiscard]] bool knows(std::string_view version) const;
    [[nodiscard]] const std::vector<std::string>& list() const { return versions_; }
    // "Update the game to send this run (it was played on 0.9.0; this
    // server replays 1.2.0)".
    [[nodiscard]] std::string refusal(std::string_view version) const;

private:
    std::vector<std::string> versions_;
};

} // namespace glintway::server
