/*
 * Turns byte arrays into single gzip members and back, wholly in memory, through zlib's streaming
 * calls. Each public method checks its size or range first, because compressRange and
 * decompressRange narrow the length to zlib's 32-bit counters without testing it again. A guard
 * object owns the zlib stream in each direction, so it is released on a return and on a throw
 * alike. Compression aims to finish in one call into a buffer sized beforehand, while
 * decompression fills a fixed block repeatedly and appends it to the result. Zlib's return codes
 * leave here as C++ exceptions.
 */
#include "utils/GCompressUtil.hpp"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace glintway {

namespace {

// 15-bit window; +16 selects the gzip wrapper instead of the zlib one.
constexpr int gzipWindowBits = 15 + 16;
// deflateInit2 has no implied memory level, so zlib's usual value is spelled out.
constexpr int defaultMemLevel = 8;

void checkRange(const std::vector<std::uint8_t>& inputBytes, std::int32_t offset, std::int32_t count) {
    // Negatives are tested first, since the casts would turn -1 into a huge size. The sum is made
    // in size_t, where two 32-bit maxima still fit. For 10 bytes, offset 10 with count 0 passes as
    // an empty range, while offset 8 with count 3 gives 11 and throws.
    if (offset < 0 || count < 0 ||
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > inputBytes.size()) {
        throw std::out_of_range("GCompressUtil: range of " + std::to_string(count) + " bytes at " +
                                std::to_string(offset) + " lies outside an array of " +
                                std::to_string(inputBytes.size()) + " bytes");
    }
}

// zlib counts input in 32-bit units, and callers address it with 32-bit offsets.
void checkWholeSize(const std::vector<std::uint8_t>& inputBytes) {
    // A larger size would lose its high bits in the later cast to uInt, and only part of the input
    // would be processed.
    if (inputBytes.size() > 0x7FFFFFFFu) {
        throw std::length_error("GCompressUtil: input of " + std::to_string(inputBytes.size()) +
                                " bytes is too large");
    }
}

// Memory exhaustion stays distinguishable as std::bad_alloc. For other codes the stream's own
// message is preferred, and zError supplies generic text when zlib set none.
[[noreturn]] void throwZlibFailure(const char* what, int rc, const z_stream& zs) {
    if (rc == Z_MEM_ERROR) {
        throw std::bad_alloc();
    }
    throw std::runtime_error(std::string("GCompressUtil: ") + what +
                             " failed: " + (zs.msg != nullptr ? zs.msg : zError(rc)));
}

// zlib's wording is terse; say which check failed in the reader's terms.
std::string describeDataError(const char* zlibMessage) {
    // A std::string must not be built from null, hence the substitute. Matching is by exact text,
    // so a message zlib words differently falls through to the last return, which still quotes it.
    const std::string msg = zlibMessage != nullptr ? zlibMessage : "corrupt data";
    if (msg == "incorrect header check") {
        return "not a gzip stream (bad magic bytes)";
    }
    if (msg == "unknown compression method") {
        return "bad gzip header (compression method is not deflate)";
    }
    if (msg == "unknown header flags set") {
        return "bad gzip header (reserved flag bits set)";
    }
    if (msg == "header crc mismatch") {
        return "bad gzip header (header CRC mismatch)";
    }
    if (msg == "incorrect data check") {
        return "CRC-32 mismatch in the gzip trailer";
    }
    if (msg == "incorrect length check") {
        return "length mismatch in the gzip trailer";
    }
    return "corrupt deflate data (" + msg + ")";
}

struct Deflater {
    // Zeroing leaves the allocator pointers null, which makes zlib use its default allocation
    // functions.
    z_stream zs{};
    Deflater() {
        const int rc = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, defaultMemLevel,
                                    Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) {
            throwZlibFailure("deflate set-up", rc, zs);
        }
    }
    // Runs only when the constructor completed, so it ends only a stream that was set up.
    ~Deflater() { deflateEnd(&zs); }
    // Zlib's internal state points back at this z_stream, and a second copy would also end the
    // same state twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

struct Inflater {
    z_stream zs{};
    // Zlib writes here while inflating, so the header must live as long as the stream. Its done
    // field turns 1 once the whole gzip header has been read.
    gz_header header{};
    Inflater() {
        const int rc = inflateInit2(&zs, gzipWindowBits);
        if (rc != Z_OK) {
            throwZlibFailure("inflate set-up", rc, zs);
        }
        // Only to learn whether the header was complete when input runs out;
        // the optional fields themselves are skipped (null buffers).
        inflateGetHeader(&zs, &header);
    }
    ~Inflater() { inflateEnd(&zs); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

std::vector<std::uint8_t> compressRange(const std::uint8_t* data, std::size_t count) {
    Deflater d;
    // The bound lets one finishing call produce the whole member.
    std::vector<std::uint8_t> out(deflateBound(&d.zs, static_cast<uLong>(count)));
    // ZLIB_CONST makes next_in a pointer to const, so no cast is needed.
    d.zs.next_in = data;
    d.zs.avail_in = static_cast<uInt>(count);
    d.zs.next_out = out.data();
    d.zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&d.zs, Z_FINISH);
    while (rc == Z_OK || rc == Z_BUF_ERROR) {
        // Not expected with the bound above, but never cut a member short.
        const std::size_t used = out.size() - d.zs.avail_out;
        // Growing may move the storage, so the write position is kept as a count and next_out is
        // rebuilt from it. A full 100-byte buffer becomes 264 bytes, with 164 free.
        out.resize(out.size() * 2 + 64);
        d.zs.next_out = out.data() + used;
        d.zs.avail_out = static_cast<uInt>(out.size() - used);
        rc = deflate(&d.zs, Z_FINISH);
    }
    if (rc != Z_STREAM_END) {
        throwZlibFailure("deflate", rc, d.zs);
    }
    // The bound is usually larger than the member, so only the bytes written are copied out.
    const std::size_t produced = out.size() - d.zs.avail_out;
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced)};
}

// A capacity guess from the trailer's length field (the content size modulo
// 2^32 when the range holds one member). Only a hint: trailing bytes can make
// it wrong, so it is bounded by what deflate can produce from the input and by
// a fixed cap; the output still grows past it when needed.
std::size_t expectedSize(const std::uint8_t* data, std::size_t count) {
    constexpr std::size_t minimumMember = 18; // header, empty block, trailer
    constexpr std::size_t maxDeflateRatio = 1032;
    constexpr std::size_t cap = std::size_t{64} << 20;
    // Besides ruling out inputs too short for a member, this keeps the step back of four bytes
    // inside the range.
    if (count < minimumMember) {
        return 0;
    }
    const std::uint8_t* isize = data + count - 4;
    // The field is little-endian: bytes 00 10 00 00 give 4096. Widening before the shift keeps a
    // high last byte out of a signed int's sign bit.
    const std::size_t stated = std::size_t{isize[0]} | std::size_t{isize[1]} << 8 |
                               std::size_t{isize[2]} << 16 | std::size_t{isize[3]} << 24;
    // Dividing the cap avoids an overflowing product. An input of 100 bytes that states 1,000,000
    // gets 103,200.
    const std::size_t possible = count > cap / maxDeflateRatio ? cap : count * maxDeflateRatio;
    return std::min(stated, possible);
}

std::vector<std::uint8_t> decompressRange(const std::uint8_t* data, std::size_t count,
                                          std::size_t maxBytes = std::numeric_limits<std::size_t>::max()) {
    Inflater inf;
    inf.zs.next_in = data;
    inf.zs.avail_in = static_cast<uInt>(count);
    std::vector<std::uint8_t> out;
    // Reserving is held to maxBytes too, so a false length field cannot allocate past the caller's
    // limit.
    out.reserve(std::min(expectedSize(data, count), maxBytes));
    std::array<std::uint8_t, GCompressUtil::readBlockSize> block;
    for (;;) {
        inf.zs.next_out = block.data();
        inf.zs.avail_out = static_cast<uInt>(block.size());
        const int rc = inflate(&inf.zs, Z_NO_FLUSH);
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
            throw std::runtime_error("GCompressUtil: " + describeDataError(inf.zs.msg));
        }
        if (rc == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        const std::size_t produced = block.size() - inf.zs.avail_out;
        // out.size() never exceeds maxBytes, so the subtraction cannot wrap, whereas adding to
        // out.size() could pass the default limit. With maxBytes 5000 and 4096 bytes held, 904
        // more fit and 905 throw.
        if (produced > maxBytes - out.size()) {
            throw std::length_error("GCompressUtil: the content is larger than the " +
                                    std::to_string(maxBytes) + " bytes allowed");
        }
        // The last bytes can arrive together with Z_STREAM_END, so they are appended before that
        // code is tested.
        out.insert(out.end(), block.data(), block.data() + produced);
        if (rc == Z_STREAM_END) {
            // One member only: whatever follows its trailer is left unread.
            return out;
        }
        // Used-up input alone does not prove truncation, because zlib may still hold output that
        // did not fit the block; only a call that also produced nothing does.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && inf.zs.avail_in == 0 && produced == 0)) {
            // No progress possible: the input ran out before the member ended.
            if (count == 0) {
                throw std::runtime_error("GCompressUtil: empty input, expected a gzip header");
            }
            if (inf.header.done != 1) {
                throw std::runtime_error("GCompressUtil: truncated input, it ends inside the gzip header");
            }
            throw std::runtime_error("GCompressUtil: truncated input, it ends before the gzip member's data "
                                     "and trailer are complete");
        }
        if (rc != Z_OK) {
            throwZlibFailure("inflate", rc, inf.zs);
        }
    }
}

} // namespace

std::vector<std::uint8_t> GCompressUtil::Compress(const std::vector<std::uint8_t>& inputBytes) {
    checkWholeSize(inputBytes);
    return compressRange(inputBytes.data(), inputBytes.size());
}

std::vector<std::uint8_t> GCompressUtil::Compress(const std::vector<std::uint8_t>& inputBytes,
                                                  std::int32_t offset, std::int32_t count) {
    // The check comes before the pointer arithmetic, which is valid only for an offset inside the
    // array or at its end.
    checkRange(inputBytes, offset, count);
    return compressRange(inputBytes.data() + offset, static_cast<std::size_t>(count));
}

std::vector<std::uint8_t> GCompressUtil::DecompressBytes(const std::vector<std::uint8_t>& inputBytes) {
    checkWholeSize(inputBytes);
    return decompressRange(inputBytes.data(), inputBytes.size());
}

// The limit is inclusive: content of exactly maxBytes is returned, and a limit of 0 accepts only a
// member with empty content.
std::vector<std::uint8_t> GCompressUtil::DecompressBytesAtMost(const std::vector<std::uint8_t>& inputBytes,
                                                               std::size_t maxBytes) {
    checkWholeSize(inputBytes);
    return decompressRange(inputBytes.data(), inputBytes.size(), maxBytes);
}

std::vector<std::uint8_t> GCompressUtil::DecompressBytes(const std::vector<std::uint8_t>& inputBytes,
                                                         std::int32_t offset, std::int32_t count) {
    checkRange(inputBytes, offset, count);
    return decompressRange(inputBytes.data() + offset, static_cast<std::size_t>(count));
}

} // namespace glintway
