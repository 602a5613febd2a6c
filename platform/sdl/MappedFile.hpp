#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A file's bytes, read-only, for as long as the object lives. On the desktop
// the file is mapped, so only the pages something reads are resident (a CJK
// font of several megabytes of which a menu in English reads nothing) and
// they are the page cache's, not the heap's; in the browser, whose files
// are in memory already, it is read into a buffer.
class MappedFile {
public:
    // Empty when the file cannot be opened or is empty.
    [[nodiscard]] static std::shared_ptr<const MappedFile> open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    [[nodiscard]] const std::uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    MappedFile() = default;

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
#ifdef __EMSCRIPTEN__
    std::vector<std::uint8_t> buffer_;
#else
    bool mapped_ = false;
#endif
};

} // namespace engine
