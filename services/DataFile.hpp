#pragma once

#include <optional>
#include <string>

namespace glintway {

// Small files of the data folder read and written whole. A write goes to a
// temporary name, is synced and renamed over the old file, so a crash
// mid-write leaves the old one.
class DataFile {
public:
    // The file's bytes; nothing when it is missing or cannot be read.
    [[nodiscard]] static std::optional<std::string> read(const std::string& path);
    // Writes `bytes` with the given permission bits (0600 for secrets),
    // making the folder when missing; false with `error` set on failure.
    [[nodiscard]] static bool write(const std::string& path, const std::string& bytes, unsigned mode,
                                    std::string& error);
    // Moves a damaged file aside as "<path>.damaged", so the next write does
    // not lose what a person may still want to look at.
    static void setAside(const std::string& path);
};

} // namespace glintway
