/*
 * Keeps linked GL programs as checksummed files named by a hash of the driver string and the
 * sources. The constructor decides once whether caching is on, and it queries GL when a folder is
 * given, so a context must be current by then. load returns 0 on a mismatch, leaving the caller to
 * compile and hand the result to store, which writes the file and then trims the folder.
 */
#include "platform/sdl/ProgramCache.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// The running hash is a parameter so that calls chain: keyOf hashes the driver first and continues
// with the sources from that value.
std::uint64_t fnv1a(std::uint64_t h, std::string_view s) {
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

#ifndef __EMSCRIPTEN__
// "GWPB", layout version, binary format, key, length, CRC-32 of the binary.
constexpr std::array<char, 4> kMagic{'G', 'W', 'P', 'B'};
// load rejects files with another value, so change this whenever Header or what follows it
// changes.
constexpr std::uint32_t kLayout = 1;
// Written and read as raw bytes in the machine's own byte order. The fields add up to 32 bytes
// with key at offset 16, so there is no padding between them.
struct Header {
    std::array<char, 4> magic;
    std::uint32_t layout;
    std::uint32_t format;
    std::uint32_t length;
    std::uint64_t key;
    std::uint32_t crc;
    std::uint32_t reserved;
};

std::uint32_t crcOf(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

#endif

bool driverOffersBinaries() {
#ifdef __EMSCRIPTEN__
    return false; // WebGL has no program binaries
#else
    const bool api = epoxy_is_desktop_gl()
                         ? (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))
                         : epoxy_gl_version() >= 30;
    if (!api) {
        return false;
    }
    // A driver can expose the calls yet list no formats, in which case there would be nothing to
    // save.
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
#endif
}

} // namespace

ProgramCache::ProgramCache(std::string folder, std::string driver)
    : folder_(std::move(folder)), driver_(std::move(driver)) {
    enabled_ = !folder_.empty() && driverOffersBinaries();
}

std::string ProgramCache::userFolder() {
    // Relative values are ignored, so the cache never depends on the working directory. The empty
    // result at the end turns caching off in the constructor.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        return (fs::path(xdg) / "glintway" / "programs").string();
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return (fs::path(home) / ".cache" / "glintway" / "programs").string();
    }
    return {};
}

std::uint64_t ProgramCache::keyOf(std::string_view sources) const {
    return fnv1a(fnv1a(0xcbf29ce484222325ull, driver_), sources);
}

std::string ProgramCache::fileFor(std::string_view sources) const {
    return (fs::path(folder_) / fmt::format("{:016x}.bin", keyOf(sources))).string();
}

GLuint ProgramCache::load(std::string_view sources) {
#ifdef __EMSCRIPTEN__
    (void)sources;
    return 0;
#else
    if (!enabled_) {
        return 0;
    }
    std::ifstream in(fileFor(sources), std::ios::binary);
    // The length is bounded here, before it sizes an allocation. Comparing the key also catches a
    // file that was copied or renamed to another program's name.
    Header h{};
    if (!in || !in.read(reinterpret_cast<char*>(&h), sizeof h) || h.magic != kMagic || h.layout != kLayout ||
        h.key != keyOf(sources) || h.length == 0 || h.length > kMaxBinaryBytes) {
        return 0;
    }
    std::vector<std::uint8_t> binary(h.length);
    // A short read or a checksum mismatch counts as a miss, so damaged bytes don't reach the
    // driver.
    if (!in.read(reinterpret_cast<char*>(binary.data()), static_cast<std::streamsize>(binary.size())) ||
        crcOf(binary) != h.crc) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glProgramBinary(program, h.format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // The driver may refuse a binary it made earlier, for example after an update, and reports
    // that as a failed link. The error queue is drained so that a later glGetError doesn't blame
    // unrelated code.
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        while (glGetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    ++loads_;
    return program;
#endif
}

void ProgramCache::store(std::string_view sources, GLuint program) {
#ifdef __EMSCRIPTEN__
    (void)sources;
    (void)program;
#else
    if (!enabled_) {
        return;
    }
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxBinaryBytes) {
        return;
    }
    std::vector<std::uint8_t> binary(static_cast<std::size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0) {
        while (glGetError() != GL_NO_ERROR) {
        }
        return;
    }
    // The driver may write less than it announced; the length and checksum in the header must
    // cover just the bytes kept.
    binary.resize(static_cast<std::size_t>(written));
    Header h{};
    h.magic = kMagic;
    h.layout = kLayout;
    h.format = format;
    h.length = static_cast<std::uint32_t>(binary.size());
    h.key = keyOf(sources);
    h.crc = crcOf(binary);

    std::error_code ec;
    // The error is not checked here: without a folder the stream below fails to open, and the
    // flush test catches that.
    fs::create_directories(folder_, ec);
    // Written aside and renamed: a reader never sees half a file.
    const std::string file = fileFor(sources);
    // The process id keeps two running copies from writing the same temporary file. The .part
    // ending also keeps it out of prune's count.
    const std::string part = fmt::format("{}.{}.part", file, ::getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        // Flushing brings out a full disk or a failed open while the partial file can still be
        // dropped.
        if (!out.flush()) {
            out.close();
            fs::remove(part, ec);
            return;
        }
    }
    fs::rename(part, file, ec);
    if (ec) {
        fs::remove(part, ec);
        return;
    }
    ++stores_;
    prune();
#endif
}

void ProgramCache::prune() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    // An unreadable folder gives an empty range, so nothing is removed. Paths are collected first
    // and deleted after the iteration ends.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        std::error_code fileError;
        if (entry.is_regular_file(fileError) && entry.path().extension() == ".bin") {
            files.emplace_back(entry.last_write_time(fileError), entry.path());
        }
    }
    if (files.size() <= static_cast<std::size_t>(kMaxFiles)) {
        return;
    }
    std::sort(files.begin(), files.end());
    // Sorted oldest first, so the surplus is at the front: with 26 files and a limit of 24,
    // indices 0 and 1 go.
    for (std::size_t i = 0; i + kMaxFiles < files.size(); ++i) {
        fs::remove(files[i].second, ec);
    }
}

} // namespace engine
