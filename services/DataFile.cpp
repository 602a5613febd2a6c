/*
 * Reads and replaces whole small files through POSIX calls and std::filesystem, keeping no state
 * between calls. A write fills a temporary neighbour, syncs it, renames it over the target and
 * then syncs the folder, and this order is what lets the replacement survive a crash whole.
 * Failures of reading and writing come back as values, while setting a file aside ignores them.
 */
#include "services/DataFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace glintway {

namespace fs = std::filesystem;

std::optional<std::string> DataFile::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file sets only the failbit of `bytes`, which is not looked at, so it gives an empty
    // text and not nullopt.
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

bool DataFile::write(const std::string& path, const std::string& bytes, unsigned mode, std::string& error) {
    const fs::path file(path);
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            error = "cannot make " + file.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    // In the same folder as the target, since rename cannot cross file systems.
    const std::string temporary = path + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // An older file of looser rights keeps none of them.
    (void)::fchmod(fd, static_cast<mode_t>(mode));
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    // A call may take fewer bytes than asked: if 4 of 10 went, the next one offers the 6 from data
    // + 4.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The bytes must reach the disk before the rename gives them the real name.
    ok = ok && ::fsync(fd) == 0;
    // close may overwrite errno, so the code of a failed write or fsync is kept for the message.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
        fs::remove(temporary, ec);
        return false;
    }
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    // The rename is a change of the folder, which needs its own sync; if that fails, the write
    // still counts as done.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void DataFile::setAside(const std::string& path) {
    std::error_code ec;
    fs::rename(path, path + ".damaged", ec);
}

} // namespace glintway
