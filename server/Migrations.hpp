#pragma once

#include <string_view>
#include <vector>

namespace glintway::server {

// The versioned SQL of each store, compiled in from server/migrations/. A
// store applies, in one transaction each, the versions its database lacks.
// Released migrations are never edited: a change is a new, higher version.
class Migrations {
public:
    struct Entry {
        int version;
        std::string_view name;
        std::string_view sql;
    };

    [[nodiscard]] static const std::vector<Entry>& sqlite();
    [[nodiscard]] static const std::vector<Entry>& postgres();
};

} // namespace glintway::server
