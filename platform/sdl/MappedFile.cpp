/*
 * Hands out a file's contents as one read-only byte range, mapped from disk natively and read into
 * a vector in the browser build. Both branches end by setting data_ and size_, and the destructor
 * unmaps only what was mapped.
 */
#include "platform/sdl/MappedFile.hpp"

#include <fstream>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path) {
    std::shared_ptr<MappedFile> file(new MappedFile());
#ifndef __EMSCRIPTEN__
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    // Starting from MAP_FAILED lets one check below cover a failed fstat, a non-regular file, an
    // empty file and a refused mapping. A mapping outlives its descriptor, so closing comes first
    // on every path.
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    file->data_ = static_cast<const std::uint8_t*>(p);
    file->size_ = static_cast<std::size_t>(st.st_size);
    file->mapped_ = true;
#else
    // Opening at the end makes tellg give the size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return nullptr;
    }
    file->buffer_.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file->buffer_.data()), size)) {
        return nullptr;
    }
    file->data_ = file->buffer_.data();
    file->size_ = file->buffer_.size();
#endif
    return file;
}

MappedFile::~MappedFile() {
#ifndef __EMSCRIPTEN__
    if (mapped_) {
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
#endif
}

} // namespace engine
