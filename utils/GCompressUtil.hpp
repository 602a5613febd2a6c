#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glintway {

// In-memory gzip (one member, deflate at the default level) over zlib.
//
// Decompression reads exactly one member: bytes after its trailer are
// ignored. A bad header (magic, method, reserved flag bits), corrupt deflate
// data, a CRC-32 or length mismatch, or input that ends early throws
// std::runtime_error naming the fault; nothing partial is ever returned.
// An offset/count outside the array throws std::out_of_range.
class GCompressUtil {
public:
    GCompressUtil() = delete;

    [[nodiscard]] static std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& inputBytes);
    [[nodiscard]] static std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& inputBytes,
                                                            std::int32_t offset, std::int32_t count);

    [[nodiscard]] static std::vector<std::uint8_t>
    DecompressBytes(const std::vector<std::uint8_t>& inputBytes);
    [[nodiscard]] static std::vector<std::uint8_t>
    DecompressBytes(const std::vector<std::uint8_t>& inputBytes, std::int32_t offset, std::int32_t count);
    // DecompressBytes for content of at most `maxBytes`: inflating stops as
    // soon as the content passes it, with std::length_error, so a small
    // damaged or hostile stream cannot make the game allocate gigabytes.
    [[nodiscard]] static std::vector<std::uint8_t>
    DecompressBytesAtMost(const std::vector<std::uint8_t>& inputBytes, std::size_t maxBytes);

    // Size of the block each inflate step fills.
    static constexpr std::size_t readBlockSize = 4096;
};

} // namespace glintway
