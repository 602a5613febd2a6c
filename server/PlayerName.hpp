#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glintway::server {

// The rule for names on the boards: 1 to 15 characters of valid UTF-8 once
// the spaces around them are cut; no control or invisible formatting
// characters; of ASCII only letters, digits, space, '-', '_' and '.', so no
// name can carry quotes, semicolons or the characters a shell or a query
// gives a meaning to, wherever a name is shown or copied later.
class PlayerName {
public:
    static constexpr std::size_t kMaxCharacters = 15;

    // The name as stored, or none with `why` saying what is wrong.
    [[nodiscard]] static std::optional<std::string> check(std::string_view raw, std::string* why = nullptr);
};

} // namespace glintway::server
