#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace glintway::server {

// `glintway-server [--db FILE | --postgres URL] admin COMMAND [ARGS]
// [--reason TEXT] [--records DIR] [--limit N]`: the moderation commands
// (Moderation) on the store a server uses, with no network port. Output on
// `out` (JSON for the exports), errors on `err`; exits 0, 1 (no such run or
// player, a store that cannot be opened) or 2 (a mistake on the command
// line). `glintway-server admin help` lists the commands.
class AdminTool {
public:
    // Where the word "admin" starts the commands in a server's arguments
    // (not as the value of an option such as --db), if it does.
    [[nodiscard]] static std::optional<std::size_t> commandAt(const std::vector<std::string>& args);

    [[nodiscard]] static int main(const std::vector<std::string>& args, std::size_t at, std::ostream& out,
                                  std::ostream& err);

    [[nodiscard]] static std::string usage();
};

} // namespace glintway::server
