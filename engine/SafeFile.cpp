/*
 * Replaces files by staging a temporary beside them and renaming it over them, and reads them back
 * under a size limit. write() is stage() followed by Staged::commit(); between the two the Staged
 * object owns the temporary, and its destructor unlinks it if no commit happened. Failed system
 * calls pass their errno to errorOf(), so it has to be saved before any cleanup call can change
 * it. The observer is the shared state, kept behind gObserverMutex and told after a commit or a
 * new folder has been synced. temporaryFor() and removeTemporaries() recognise leftovers by the
 * name pattern that stage() builds.
 */
#include "engine/SafeFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace engine {

namespace {

using glintway::Error;
using glintway::Result;
using glintway::Status;

// Must match the width randomDigits() formats, or isTemporaryName() would no longer recognise what
// stage() creates.
constexpr std::size_t kTemporaryDigits = 8;
// A clash with a planted or leftover name is tried again under another.
constexpr int kTemporaryTries = 16;

// Owns one descriptor and closes it on every way out of a scope. A negative value means the open
// failed and there is nothing to close.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same number twice, the second time perhaps hitting a descriptor
    // opened since.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    // Closes now, reporting what close() says (a write error may show only here).
    int close() {
        const int r = ::close(fd_);
        // Cleared even when close() fails, so the destructor does not close the number again.
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".", so the
// result can always be opened as a folder path.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string randomDigits() {
    // The name only has to differ from what is there (O_EXCL tells a clash),
    // so the system's generator (also the browser's) is plenty.
    std::random_device random;
    // Zero-padded lower-case hex: 0x2f becomes "0000002f", the form isTemporaryName() accepts.
    return fmt::format("{:08x}", static_cast<std::uint32_t>(random()));
}

// Syncs a folder, so that a rename or a new entry in it reaches the disk.
Status syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        return glintway::fail(SafeFile::errorOf("cannot open the folder", folder, errno));
    }
    // EINVAL means the file system cannot sync a folder at all, which is not counted as a failure.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        return glintway::fail(SafeFile::errorOf("cannot sync the folder", folder, errno));
    }
    return {};
}

std::mutex gObserverMutex;
// Built on first use, so it is ready even for a call made during static initialisation. Callers
// hold gObserverMutex while they use the reference.
std::function<void(const std::string&)>& observer() {
    static std::function<void(const std::string&)> o;
    return o;
}

// The callback runs with the mutex held, so it must not call setObserver() or write through
// SafeFile: that would lock the same mutex again on this thread.
void tell(const std::string& path) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    if (observer()) {
        observer()(path);
    }
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. On false,
// errno still holds the reason for the caller.
bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Groups errno values under a few stable codes; one not listed keeps the code "io" and takes the
// system's own text.
Error SafeFile::errorOf(std::string_view what, const std::string& path, int err) {
    const char* code = "io";
    std::string why;
    switch (err) {
    case ENOENT:
        code = "not_found";
        why = "it does not exist";
        break;
    // What open() with O_NOFOLLOW reports when the last part of the path is a link.
    case ELOOP:
        code = "link";
        why = "it is a symbolic link";
        break;
    case EISDIR:
    case ENOTDIR:
    // Also passed in by read() itself, for something that opened but is not a regular file.
    case ENXIO:
        code = "not_a_file";
        why = err == EISDIR    ? "it is a folder"
              : err == ENOTDIR ? "a part of the path is not a folder"
                               : "it is not a regular file";
        break;
    case EACCES:
    case EPERM:
        code = "permission";
        why = "permission denied";
        break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        code = "disk_full";
        why = "the disk is full";
        break;
    case EROFS:
        code = "read_only";
        why = "the file system is read-only";
        break;
    default:
        why = std::strerror(err);
        break;
    }
    return Error{code, fmt::format("{} {}: {}", what, path, why)};
}

Status SafeFile::makeFolder(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // From the top down: each folder made is synced into its parent.
    std::vector<std::string> levels;
    // For "a/b/c" this collects "a/b/c", "a/b" and "a"; the loop below walks them backwards, so a
    // parent exists before its child is made.
    for (std::string p = path; !p.empty() && p != "/" && p != "."; p = folderOf(p)) {
        levels.push_back(p);
        if (folderOf(p) == p) {
            break;
        }
    }
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        struct stat st {};
        // stat() follows links, so a link to a folder counts as a folder here.
        if (::stat(it->c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return glintway::fail(errorOf("cannot use the folder", *it, ENOTDIR));
            }
            continue;
        }
        if (errno != ENOENT) {
            return glintway::fail(errorOf("cannot look at the folder", *it, errno));
        }
        // EEXIST is accepted because another thread or process may have made the folder since the
        // stat() above.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            return glintway::fail(errorOf("cannot make the folder", *it, errno));
        }
        if (Status synced = syncFolder(folderOf(*it)); !synced) {
            return synced;
        }
        tell(*it);
    }
    return {};
}

void SafeFile::setObserver(std::function<void(const std::string& path)> o) {
    std::lock_guard<std::mutex> lock(gObserverMutex);
    observer() = std::move(o);
}

Result<SafeFile::Staged> SafeFile::stage(const std::string& path, std::string_view bytes, unsigned mode) {
    std::string temporary;
    int fd = -1;
    // Only a name clash (EEXIST) leads to another try; any other error would come back under a new
    // name too, so it is returned at once.
    for (int attempt = 0; attempt < kTemporaryTries && fd < 0; ++attempt) {
        temporary = fmt::format("{}{}{}", path, kTemporaryMark, randomDigits());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) {
            return glintway::fail(errorOf("cannot write", temporary, errno));
        }
    }
    if (fd < 0) {
        // Reached only when every try clashed; the error names the last temporary tried.
        return glintway::fail(errorOf("cannot write", temporary, EEXIST));
    }
    Fd file(fd);
    // The umask may have taken bits the caller asked for; never more than asked.
    (void)::fchmod(file.get(), static_cast<mode_t>(mode));
    int err = 0;
    // The sync must come before commit() renames, or a power cut could leave the new name on a
    // file whose bytes never reached the disk.
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
        err = errno;
    }
    // The first error is the one kept; a close() failure counts only when writing and syncing went
    // well.
    if (file.close() != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temporary.c_str());
        return glintway::fail(errorOf("cannot write", path, err));
    }
    // From here the Staged object answers for the temporary; a non-empty temporary_ means there is
    // a file to rename or unlink.
    Staged staged;
    staged.path_ = path;
    staged.temporary_ = std::move(temporary);
    return staged;
}

Status SafeFile::Staged::commit() {
    if (temporary_.empty()) {
        return glintway::fail("io", fmt::format("cannot write {}: nothing staged", path_));
    }
    // Emptied before the rename, so the destructor has nothing left to unlink and a second
    // commit() fails with "nothing staged".
    const std::string temporary = std::exchange(temporary_, std::string());
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        // Saved first, since unlink() may overwrite errno.
        const int err = errno;
        ::unlink(temporary.c_str());
        return glintway::fail(errorOf("cannot write", path_, err));
    }
    // The rename has already happened, so an error from here means the new content is in place but
    // may not survive a power cut.
    if (Status synced = syncFolder(folderOf(path_)); !synced) {
        return synced;
    }
    tell(path_);
    return {};
}

SafeFile::Staged::~Staged() {
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

// Emptying the source's temporary_ keeps one owner; otherwise the moved-from object would unlink a
// file still waiting for its commit.
SafeFile::Staged::Staged(Staged&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, std::string())) {}

SafeFile::Staged& SafeFile::Staged::operator=(Staged&& other) noexcept {
    if (this != &other) {
        // The target's own uncommitted temporary is dropped first, as its name is about to be
        // overwritten.
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
        }
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, std::string());
    }
    return *this;
}

Status SafeFile::write(const std::string& path, std::string_view bytes, unsigned mode) {
    Result<Staged> staged = stage(path, bytes, mode);
    if (!staged) {
        return glintway::fail(staged.error());
    }
    return staged->commit();
}

Result<std::string> SafeFile::read(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps the open from hanging on a pipe with no writer; the type is then checked on
    // the open descriptor, so the path cannot be swapped in between.
    Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.ok()) {
        return glintway::fail(errorOf("cannot read", path, errno));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        return glintway::fail(errorOf("cannot read", path, errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return glintway::fail(errorOf("cannot read", path, S_ISDIR(st.st_mode) ? EISDIR : ENXIO));
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        return glintway::fail(
            "too_large", fmt::format("cannot read {}: {} bytes, more than {}", path, st.st_size, maxBytes));
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    // One byte beyond the limit tells a file that grew since fstat.
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows and reads again until
        // read() gives 0. With a limit of 1000 and a 100-byte file, it grows to min(1001, 4096) =
        // 1001, the next read gives 0, and the final resize goes back to 100. Filling all 1001
        // means the file is too large.
        if (have == bytes.size()) {
            if (bytes.size() > maxBytes) {
                return glintway::fail("too_large",
                                      fmt::format("cannot read {}: more than {} bytes", path, maxBytes));
            }
            bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return glintway::fail(errorOf("cannot read", path, errno));
        }
        if (n == 0) {
            break;
        }
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

bool SafeFile::isTemporaryName(std::string_view name) {
    // The last mark counts, so a file whose own name contains the mark still works. A mark at
    // position 0 is refused because no file name would be left.
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0 ||
        name.size() - mark - kTemporaryMark.size() != kTemporaryDigits) {
        return false;
    }
    for (const char c : name.substr(mark + kTemporaryMark.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string SafeFile::temporaryFor(std::string_view name) {
    if (isTemporaryName(name)) {
        return std::string(name.substr(0, name.rfind(kTemporaryMark)));
    }
    // Older versions: "<file>.tmp" (runs, the leaderboard's files) and
    // "<file>.new-<pid>" (the install id).
    constexpr std::string_view kOldTemporary = ".tmp";
    // The size test refuses a bare ".tmp", which names no file.
    if (name.size() > kOldTemporary.size() && name.ends_with(kOldTemporary)) {
        return std::string(name.substr(0, name.size() - kOldTemporary.size()));
    }
    constexpr std::string_view kOldNew = ".new-";
    if (const std::size_t mark = name.rfind(kOldNew); mark != std::string_view::npos && mark > 0) {
        const std::string_view digits = name.substr(mark + kOldNew.size());
        // Ten digits are enough for any 32-bit process id; a longer or non-numeric tail is taken
        // as part of an ordinary name.
        if (!digits.empty() && digits.size() <= 10 &&
            digits.find_first_not_of("0123456789") == std::string_view::npos) {
            return std::string(name.substr(0, mark));
        }
    }
    return {};
}

std::size_t SafeFile::removeTemporaries(const std::string& folder,
                                        const std::function<bool(std::string_view file)>& ours) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::size_t removed = 0;
    const int dirFd = ::dirfd(dir);
    std::vector<std::string> names;
    // Names are copied out before anything is removed, since readdir() may reuse its entry and
    // deleting during the scan can disturb it.
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        // `ours` is asked about the file the temporary was for, not about the temporary's own
        // name.
        const std::string file = temporaryFor(name);
        // The names of older versions only for the files the caller names.
        if (file.empty() || (ours ? !ours(file) : !isTemporaryName(name))) {
            continue;
        }
        // Only regular files: a link is not followed, nor removed (what it
        // points at is not the game's), and a folder is nobody's temporary.
        struct stat st {};
        // Looked up relative to the open folder, so both calls act in the same folder even if its
        // path is renamed; dirFd belongs to dir, which is therefore closed only after the loop.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    // One sync covers all the removals; its failure does not change the count.
    if (removed > 0) {
        (void)syncFolder(folder);
    }
    return removed;
}

} // namespace engine
