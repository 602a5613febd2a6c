/*
 * Reads and writes whole files by path; read and write failures go back to the caller, while a
 * failed rename is ignored.
 */
#include "services/DataFile.hpp"

#include "engine/SafeFile.hpp"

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
    // An empty file inserts nothing and comes back as an empty string, not as nothing.
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

bool DataFile::write(const std::string& path, const std::string& bytes, unsigned mode, std::string& error) {
    const std::filesystem::path file(path);
    // A bare file name needs no folder. If the folder cannot be made the write is skipped, and
    // `error` holds that first failure.
    glintway::Status written = file.has_parent_path()
                                   ? engine::SafeFile::makeFolder(file.parent_path().string())
                                   : glintway::Status{};
    if (written) {
        written = engine::SafeFile::write(path, bytes, mode);
    }
    if (!written) {
        error = written.error().message;
    }
    return written.ok();
}

void DataFile::setAside(const std::string& path) {
    std::error_code ec;
    // An earlier ".damaged" file is replaced.
    fs::rename(path, path + ".damaged", ec);
}

} // namespace glintway
