#pragma once

#include "contract/Result.hpp"

#include <cstddef>
#include <functional>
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

    // A write in two steps, for a change that must go with another in one
    // step (a kept run and the pruning of the oldest): stage() writes and
    // syncs the temporary, commit() renames it over the file and syncs the
    // folder. A staged file never committed is removed when this goes.
    class Staged {
    public:
        Staged() = default;
        ~Staged();
        Staged(Staged&& other) noexcept;
        Staged& operator=(Staged&& other) noexcept;
        Staged(const Staged&) = delete;
        Staged& operator=(const Staged&) = delete;
        [[nodiscard]] glintway::Status commit();
        [[nodiscard]] const std::string& path() const { return path_; }

    private:
        friend class SafeFile;
        std::string path_;
        std::string temporary_;
    };
    [[nodiscard]] static glintway::Result<Staged> stage(const std::string& path, std::string_view bytes,
                                                        unsigned mode = 0600);
    [[nodiscard]] static glintway::Result<std::string> read(const std::string& path, std::size_t maxBytes);
    // Makes the folder and its missing parents (0700), each synced into its
    // parent; an existing folder (or a link to one) is left as it is.
    [[nodiscard]] static glintway::Status makeFolder(const std::string& path);

    // Whether `name` (a file name, no folder) is one of this writer's temporaries.
    [[nodiscard]] static bool isTemporaryName(std::string_view name);
    // The file a temporary's name is for ("player.json" for
    // "player.json.tmp-0a1b2c3d"); also for the names older versions of the
    // game used: "<file>.tmp", and "<file>.new-<process id>" (the install id).
    // Empty for any other name.
    [[nodiscard]] static std::string temporaryFor(std::string_view name);
    // Removes the temporaries a killed writer left in `folder`: regular files
    // with a temporary's name only, nothing else, and only those for a file
    // `ours` owns (none given: any file, but only in this writer's own
    // pattern, not older versions'). Returns how many went. Run it only
    // while no other writer can be at work in the folder.
    static std::size_t removeTemporaries(const std::string& folder,
                                         const std::function<bool(std::string_view file)>& ours = {});

    // Told of every file written and folder made, once it is on the disk
    // (from whichever thread wrote it); for tools that report what the game
    // wrote. None by default.
    static void setObserver(std::function<void(const std::string& path)> observer);

    // The error of a failed call named `what` on `path` with errno `err`, in
    // the codes above ("cannot write /a/b: the disk is full").
    [[nodiscard]] static glintway::Error errorOf(std::string_view what, const std::string& path, int err);
};

} // namespace engine
