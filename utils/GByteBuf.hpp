#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glintway {

// Growable byte buffer with separate read and write positions and a byte-order
// switch for every multi-byte value. Reads are checked against the storage,
// not against the written data: unwritten storage reads as zeros.
class GByteBuf {
public:
    // Longest text WriteString accepts: its byte count must read back as a
    // non-negative 16-bit length.
    static constexpr std::int32_t maxStringBytes = 32767;

    explicit GByteBuf(std::int32_t length);
    GByteBuf();
    // Takes the array itself as storage; all of it is readable.
    explicit GByteBuf(std::vector<std::uint8_t> btyes);

    [[nodiscard]] bool IsBigEndian() const noexcept { return isBigEndian; }
    void SetBigEndian(bool val) noexcept { isBigEndian = val; }

    // Positions go back to 0; the storage and its content stay.
    void Clear() noexcept {
        writeOffset = 0;
        readOffset = 0;
        marReadOffset = 0;
    }
    void MarkReadOffset() noexcept { marReadOffset = readOffset; }
    void ResetReadOffset() noexcept { readOffset = marReadOffset; }
    // 64-bit: either position can be skipped anywhere in the 32-bit range, and
    // their difference need not fit 32 bits.
    [[nodiscard]] std::int64_t ReadableBytes() const noexcept {
        return std::int64_t{writeOffset} - readOffset;
    }
    [[nodiscard]] std::int32_t ReadOffset() const noexcept { return readOffset; }
    [[nodiscard]] std::int32_t WriteOffset() const noexcept { return writeOffset; }
    void SkipRead(std::int32_t num) { readOffset = movedPosition(readOffset, num); }
    void SkipWrite(std::int32_t num) { writeOffset = movedPosition(writeOffset, num); }

    void WriteByte(std::uint8_t b) { writeScalar(b); }
    void WriteByte(std::int8_t b) { writeScalar(static_cast<std::uint8_t>(b)); }
    void WriteBool(bool b) { writeScalar(static_cast<std::uint8_t>(b ? 1 : 0)); }
    void WriteShort(std::int16_t s) { writeScalar(static_cast<std::uint16_t>(s)); }
    void WriteInt(std::int32_t i) { writeScalar(static_cast<std::uint32_t>(i)); }
    void WriteLong(std::int64_t i) { writeScalar(static_cast<std::uint64_t>(i)); }
    void WriteFloat(float f) { writeScalar(std::bit_cast<std::uint32_t>(f)); }
    void WriteDouble(double lf) { writeScalar(std::bit_cast<std::uint64_t>(lf)); }
    // A missing text is written as the length -1. Throws std::length_error,
    // writing nothing, for a text longer than maxStringBytes.
    void WriteString(const std::optional<std::string>& s);
    void WriteBytes(const std::vector<std::uint8_t>& b);
    void WriteBytes(const std::vector<std::uint8_t>& b, std::int32_t offset, std::int32_t length);
    void WriteSBytes(const std::vector<std::int8_t>& b);

    // Every read throws std::out_of_range, leaving the read position where it
    // was, when it would run past the end of the storage.
    [[nodiscard]] std::uint8_t ReadByte() { return readScalar<std::uint8_t>(); }
    // Only the byte 1 is true.
    [[nodiscard]] bool ReadBool() { return readScalar<std::uint8_t>() == 1; }
    [[nodiscard]] std::int16_t ReadShort() { return static_cast<std::int16_t>(readScalar<std::uint16_t>()); }
    [[nodiscard]] std::int32_t ReadInt() { return static_cast<std::int32_t>(readScalar<std::uint32_t>()); }
    [[nodiscard]] std::int64_t ReadLong() { return static_cast<std::int64_t>(readScalar<std::uint64_t>()); }
    [[nodiscard]] float ReadFloat() { return std::bit_cast<float>(readScalar<std::uint32_t>()); }
    [[nodiscard]] double ReadDouble() { return std::bit_cast<double>(readScalar<std::uint64_t>()); }
    // No text for the length -1. Any other negative length throws
    // std::runtime_error. A failing read consumes nothing, length included.
    [[nodiscard]] std::optional<std::string> ReadString();
    [[nodiscard]] std::vector<std::uint8_t> ReadBytes(std::int32_t bytesNum);
    [[nodiscard]] std::vector<std::int8_t> ReadSBytes(std::int32_t bytesNum);

    // The storage itself; its size is the capacity, not the written length.
    [[nodiscard]] const std::vector<std::uint8_t>& GetBytes() const noexcept { return bytes; }
    // The written bytes, from 0 up to the write position.
    [[nodiscard]] std::vector<std::uint8_t> GetCopy() const;

    // Places `length` bytes of `_array` from `offset` at the write position,
    // growing the storage to 2 x (write position + length) when they do not
    // fit. The write position does not move.
    void CopyTo(std::span<const std::uint8_t> _array, std::int32_t offset, std::int32_t length) {
        checkRange(_array.size(), offset, length);
        place(_array.data() + offset, static_cast<std::size_t>(length));
    }
    // Puts a little-endian value into the configured order (and back).
    void Reverse(std::span<std::uint8_t> array) const {
        if (isBigEndian) {
            std::reverse(array.begin(), array.end());
        }
    }

private:
    // Positions are 32-bit, so no write may end beyond this.
    static constexpr std::size_t maxPosition = 0x7FFFFFFF;

    static void checkRange(std::size_t size, std::int32_t offset, std::int32_t length);
    [[nodiscard]] static std::int32_t movedPosition(std::int32_t position, std::int32_t num);
    [[noreturn]] void throwReadPastEnd(std::size_t count) const;
    void grow(std::size_t needed);

    void place(const std::uint8_t* src, std::size_t length) {
        if (writeOffset < 0) {
            throwBadWritePosition();
        }
        const std::size_t end = static_cast<std::size_t>(writeOffset) + length;
        if (end > bytes.size() || end > maxPosition) {
            // The source may be this buffer's own storage, which growing
            // replaces; the old bytes keep their places in the new one.
            const std::uint8_t* begin = bytes.data();
            const bool own =
                length != 0 && !std::less<>{}(src, begin) && std::less<>{}(src, begin + bytes.size());
            const std::size_t from = own ? static_cast<std::size_t>(src - begin) : 0;
            grow(end);
            if (own) {
                src = bytes.data() + from;
            }
        }
        if (length != 0) {
            // memmove: a copy from the storage may overlap its destination.
            std::memmove(bytes.data() + writeOffset, src, length);
        }
    }
    [[noreturn]] void throwBadWritePosition() const;

    // Checks that `count` bytes can be read and returns where they start.
    [[nodiscard]] std::size_t readStart(std::size_t count) const {
        if (readOffset < 0 || static_cast<std::size_t>(readOffset) + count > bytes.size()) {
            throwReadPastEnd(count);
        }
        return static_cast<std::size_t>(readOffset);
    }

    // A small stack array carries the value's bytes: least significant first,
    // or reversed for big-endian order (what Reverse does, written so the
    // compiler turns it into one byte swap).
    template <typename U>
    void writeScalar(U value) {
        constexpr std::size_t n = sizeof(U);
        std::array<std::uint8_t, n> tmp;
        if (isBigEndian) {
            for (std::size_t k = 0; k < n; ++k) {
                tmp[n - 1 - k] = static_cast<std::uint8_t>(value >> (8 * k));
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                tmp[k] = static_cast<std::uint8_t>(value >> (8 * k));
            }
        }
        place(tmp.data(), n);
        writeOffset += static_cast<std::int32_t>(n);
    }

    template <typename U>
    [[nodiscard]] U readScalar() {
        constexpr std::size_t n = sizeof(U);
        const std::size_t start = readStart(n);
        std::array<std::uint8_t, n> tmp;
        std::memcpy(tmp.data(), bytes.data() + start, n);
        U value = 0;
        if (isBigEndian) {
            for (std::size_t k = 0; k < n; ++k) {
                value = static_cast<U>(value | static_cast<U>(static_cast<U>(tmp[n - 1 - k]) << (8 * k)));
            }
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                value = static_cast<U>(value | static_cast<U>(static_cast<U>(tmp[k]) << (8 * k)));
            }
        }
        readOffset += static_cast<std::int32_t>(n);
        return value;
    }

    std::vector<std::uint8_t> bytes;
    std::int32_t autoLength = 128;
    std::int32_t writeOffset = 0;
    std::int32_t readOffset = 0;
    std::int32_t marReadOffset = 0;
    bool isBigEndian = true;
};

} // namespace glintway
