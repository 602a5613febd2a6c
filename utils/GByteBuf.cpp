/*
 * Implements the buffer's strings, byte arrays and range checks on top of the inline helpers in
 * the header. Writers let place copy the data and grow the storage, then advance the write
 * position themselves, because place leaves it alone. Readers check the range first and advance
 * the read position last, so a throw leaves it where it was; ReadString, which reads its length
 * first, rewinds explicitly. Both positions are signed and may be skipped below zero, which is why
 * they are checked when used.
 */
#include "utils/GByteBuf.hpp"

#include <limits>
#include <stdexcept>
#include <utility>

namespace glintway {

GByteBuf::GByteBuf(std::int32_t length) {
    if (length < 0) {
        throw std::invalid_argument("GByteBuf: negative capacity " + std::to_string(length));
    }
    bytes.resize(static_cast<std::size_t>(length));
}

GByteBuf::GByteBuf() {
    // The default member initializer has already set autoLength, so this gives 128 zero bytes with
    // both positions at 0.
    bytes.resize(static_cast<std::size_t>(autoLength));
}

GByteBuf::GByteBuf(std::vector<std::uint8_t> btyes) : bytes(std::move(btyes)) {
    // Bounding the size first keeps the narrowing to a 32-bit write position below exact.
    if (bytes.size() > maxPosition) {
        throw std::length_error("GByteBuf: array too large for 32-bit positions");
    }
    // Existing content counts as written, so further writes append. Adding 4 bytes to a 10-byte
    // array needs 14 and grows the storage to 28.
    writeOffset = static_cast<std::int32_t>(bytes.size());
}

void GByteBuf::WriteString(const std::optional<std::string>& s) {
    if (!s) {
        // The length -1 keeps a missing text distinct from an empty one, which is written as
        // length 0.
        WriteShort(-1);
        return;
    }
    const std::size_t k = s->size();
    if (k > static_cast<std::size_t>(maxStringBytes)) {
        throw std::length_error("GByteBuf: text of " + std::to_string(k) +
                                " UTF-8 bytes exceeds the limit of " + std::to_string(maxStringBytes));
    }
    // Check the whole string fits before writing its length, so a failure
    // leaves nothing half-written.
    if (writeOffset >= 0 && static_cast<std::size_t>(writeOffset) + 2 + k > maxPosition) {
        throw std::length_error("GByteBuf: buffer would exceed 32-bit positions");
    }
    // The limit above guarantees that the size fits 16 bits. The prefix follows the byte-order
    // switch, the text does not: "hi" in big-endian order becomes 00 02 68 69.
    WriteShort(static_cast<std::int16_t>(k));
    place(reinterpret_cast<const std::uint8_t*>(s->data()), k);
    writeOffset += static_cast<std::int32_t>(k);
}

void GByteBuf::WriteBytes(const std::vector<std::uint8_t>& b) {
    // Taken first: `b` may be this buffer's storage, which placing can grow.
    const auto length = static_cast<std::int32_t>(b.size());
    place(b.data(), b.size());
    writeOffset += length;
}

void GByteBuf::WriteBytes(const std::vector<std::uint8_t>& b, std::int32_t offset, std::int32_t length) {
    // CopyTo checks the range against `b` before placing anything, so a bad range throws with the
    // write position unmoved.
    CopyTo(b, offset, length);
    writeOffset += length;
}

void GByteBuf::WriteSBytes(const std::vector<std::int8_t>& b) {
    // Each signed byte is stored as its 8 bits.
    place(reinterpret_cast<const std::uint8_t*>(b.data()), b.size());
    writeOffset += static_cast<std::int32_t>(b.size());
}

std::optional<std::string> GByteBuf::ReadString() {
    // Remembered because ReadShort consumes the two length bytes, which a later failure has to
    // give back.
    const std::int32_t start = readOffset;
    const std::int16_t length = ReadShort();
    if (length == -1) {
        return std::nullopt;
    }
    if (length < 0) {
        readOffset = start;
        throw std::runtime_error("GByteBuf: negative string length " + std::to_string(length) +
                                 " at offset " + std::to_string(start));
    }
    const auto count = static_cast<std::size_t>(length);
    // With 10 bytes of storage, a start of 4 and a length of 5, the text would end at 6 + 5 = 11
    // and the read fails. Rewinding first makes the error report the whole record, 7 bytes at
    // offset 4.
    if (static_cast<std::size_t>(readOffset) + count > bytes.size()) {
        readOffset = start;
        throwReadPastEnd(2 + count);
    }
    std::string text(reinterpret_cast<const char*>(bytes.data() + readOffset), count);
    readOffset += length;
    return text;
}

std::vector<std::uint8_t> GByteBuf::ReadBytes(std::int32_t bytesNum) {
    // Must precede the cast, which would turn a negative count into a huge unsigned one.
    if (bytesNum < 0) {
        throw std::invalid_argument("GByteBuf: negative byte count " + std::to_string(bytesNum));
    }
    const std::size_t start = readStart(static_cast<std::size_t>(bytesNum));
    std::vector<std::uint8_t> result(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(start) + bytesNum);
    readOffset += bytesNum;
    return result;
}

std::vector<std::int8_t> GByteBuf::ReadSBytes(std::int32_t bytesNum) {
    if (bytesNum < 0) {
        throw std::invalid_argument("GByteBuf: negative byte count " + std::to_string(bytesNum));
    }
    const std::size_t start = readStart(static_cast<std::size_t>(bytesNum));
    std::vector<std::int8_t> result(static_cast<std::size_t>(bytesNum));
    // An empty vector may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (bytesNum != 0) {
        std::memcpy(result.data(), bytes.data() + start, result.size());
    }
    readOffset += bytesNum;
    return result;
}

std::vector<std::uint8_t> GByteBuf::GetCopy() const {
    // SkipWrite can leave the position below zero or past the storage, and either would form an
    // invalid iterator in the copy below.
    if (writeOffset < 0 || static_cast<std::size_t>(writeOffset) > bytes.size()) {
        throw std::out_of_range("GByteBuf: write position " + std::to_string(writeOffset) +
                                " lies outside the storage of " + std::to_string(bytes.size()) + " bytes");
    }
    return {bytes.begin(), bytes.begin() + writeOffset};
}

void GByteBuf::checkRange(std::size_t size, std::int32_t offset, std::int32_t length) {
    // The sign tests come first so that the casts keep their values; two non-negative 32-bit
    // numbers then cannot overflow the unsigned sum. In an array of 5, offset 3 with length 2
    // passes and length 3 throws.
    if (offset < 0 || length < 0 ||
        static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > size) {
        throw std::out_of_range("GByteBuf: range of " + std::to_string(length) + " bytes at " +
                                std::to_string(offset) + " lies outside an array of " + std::to_string(size));
    }
}

std::int32_t GByteBuf::movedPosition(std::int32_t position, std::int32_t num) {
    // Adding in 64 bits lets the overflow be seen: 2147483647 + 1 is held exactly and then
    // rejected. Negative results within the 32-bit range pass.
    const std::int64_t moved = std::int64_t{position} + num;
    if (moved < std::numeric_limits<std::int32_t>::min() ||
        moved > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("GByteBuf: skipping " + std::to_string(num) + " from " +
                                std::to_string(position) + " overflows the position");
    }
    return static_cast<std::int32_t>(moved);
}

void GByteBuf::throwReadPastEnd(std::size_t count) const {
    throw std::out_of_range("GByteBuf: reading " + std::to_string(count) + " bytes at offset " +
                            std::to_string(readOffset) + " runs past the end of the storage (" +
                            std::to_string(bytes.size()) + " bytes)");
}

void GByteBuf::throwBadWritePosition() const {
    throw std::out_of_range("GByteBuf: cannot write at negative position " + std::to_string(writeOffset));
}

// `needed` is the end position of the pending write, not the number of extra bytes. Writing 4
// bytes at 126 into 128 bytes of storage needs 130 and gives 260. An excessive need throws before
// the storage changes.
void GByteBuf::grow(std::size_t needed) {
    if (needed > maxPosition) {
        throw std::length_error("GByteBuf: buffer would exceed 32-bit positions");
    }
    // Doubling past the need keeps a run of appends to a logarithmic number
    // of copies. resize keeps the old content and zero-fills the rest.
    bytes.resize(2 * needed);
}

} // namespace glintway
