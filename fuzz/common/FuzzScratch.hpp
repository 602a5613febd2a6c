#pragma once

#include "engine/World.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace glintway::fuzz {

// A folder of the fuzzing process's own (in /dev/shm when there is one, so
// files cost no disk), made on first use and removed when the process ends.
// Worlds made by a target keep their data folder in it: a default world
// would make the player's real one.
class FuzzScratch {
public:
    [[nodiscard]] static const std::string& folder() {
        static const FuzzScratch scratch;
        return scratch.path_;
    }

    // World options whose every folder lies in the scratch folder.
    [[nodiscard]] static engine::WorldOptions worldOptions() {
        engine::WorldOptions options;
        options.paths.persistentDataPath = folder() + "/data";
        return options;
    }

    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

private:
    FuzzScratch() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "glintway-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~FuzzScratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::string path_;
};

} // namespace glintway::fuzz
