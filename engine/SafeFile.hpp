#pragma once

#include "contract/Result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The game's own files (saves, records, the leaderboard's player and outbox,
// screenshots), written and read so that neither a crash nor anything
// planted in the data folder can lose, leak or hang them.
//
// A write goes to a fresh temporary beside the file, opened with
// O_CREAT|O_EXCL|O_NOFOLLOW under a random name (so a planted link or file
// is never followed or reused), is synced, renamed over the file, and the
// folder is synced so the rename itself survives a power cut. The folder
// must exist: makeFolder() makes it 0700, synced into its parent.
//
// A read takes regular files only: a link, a folder, a pipe or a device is
// refused unopened (O_NOFOLLOW, O_NONBLOCK, fstat), and so is a file larger
// than the caller's limit. Every error names the file.
//
// Error codes: "not_found", "link", "not_a_file", "too_large", "permission",
// "disk_full", "read_only", "io".
class SafeFile {
public:
    // What a temporary's name ends with after the file's own name: ".tmp-"
    // and eight lower-case hexadecimal digits ("player.json.tmp-0a1b2c3d").
    static constexpr std::string_view kTemporaryMark = ".tmp-";

    [[nodiscard]] static glintway::Status write(const std::string& path, std::string_view bytes,
                                                unsigned mode = 0600);
    [[nodiscard]] static glintway::Result<std::string> read(const std::string& path, std::size_t maxBytes);
    // Makes the folder and its missing parents (0700), each synced into its
    // parent; an existing folder (or a link to one) is left as it is.
    [[nodiscard]] static glintway::Status makeFolder(const std::string& path);

    // Whether `name` (a file name, no folder) is one of this writer's temporaries.
    [[nodiscard]] static bool isTemporaryName(std::string_view name);
    // Removes the temporaries a killed writer left in `folder`: regular files
    // with a temporary's name only, nothing else. Returns how many went.
    static std::size_t removeTemporaries(const std::string& folder);

    // The error of a failed call named `what` on `path` with errno `err`, in
    // the codes above ("cannot write /a/b: the disk is full").
    [[nodiscard]] static glintway::Error errorOf(std::string_view what, const std::string& path, int err);
};

} // namespace engine
