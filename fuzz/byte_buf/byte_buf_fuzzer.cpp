// The GByteBuf readers over storage taken from the input, driven by a
// sequence of operations the input chooses. Every read is checked against a
// decoding of the storage itself: the value, the position it leaves, and that
// a failing read leaves the position where it was.
//
// Layout: the front of the input is the storage, the operations are taken
// from the back (FuzzedDataProvider's integer order).

#include "utils/GByteBuf.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using glintway::GByteBuf;

// Aborts instead of throwing, so the catch clauses around the reads cannot swallow a broken check;
// libFuzzer reports the abort as a crash and keeps the input.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "byte_buf invariant broken: %s\n", what);
        std::abort();
    }
}

// The n-byte value at `at` in the buffer's configured order, or nothing when
// it does not lie inside the storage.
std::optional<uint64_t> expected(const GByteBuf& buf, int64_t at, size_t n) {
    const auto& bytes = buf.GetBytes();
    // The sign test must come first: a position of -1 cast to 64 bits unsigned and increased by 1
    // wraps to 0 and would pass the size test. The limit is the storage size, not the write
    // position.
    if (at < 0 || static_cast<uint64_t>(at) + n > bytes.size()) {
        return std::nullopt;
    }
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t b = bytes[static_cast<size_t>(at) + k];
        // For the bytes 01 02, big-endian shifts the sum up each round and gives 0x0102;
        // little-endian places byte k at bit 8 * k and gives 0x0201.
        v = buf.IsBigEndian() ? (v << 8) | b : v | (uint64_t{b} << (8 * k));
    }
    return v;
}

// Runs one scalar read: the value must match the storage and the position
// must move by its size; a read outside the storage must throw
// std::out_of_range and move nothing.
template <class Read>
void scalar(GByteBuf& buf, size_t n, Read read) {
    const int32_t before = buf.ReadOffset();
    // Taken before the read runs, because the read moves the position this value is decoded from.
    const auto want = expected(buf, before, n);
    try {
        const uint64_t got = read();
        check(want.has_value(), "read past the storage succeeded");
        check(got == *want, "read value differs from the storage");
        check(buf.ReadOffset() == before + static_cast<int32_t>(n), "read moved the position wrongly");
    } catch (const std::out_of_range&) {
        check(!want.has_value(), "read inside the storage threw");
        check(buf.ReadOffset() == before, "failing read moved the position");
    }
}

void readString(GByteBuf& buf) {
    const int32_t before = buf.ReadOffset();
    const auto len = expected(buf, before, 2);
    try {
        const std::optional<std::string> s = buf.ReadString();
        check(len.has_value(), "string read past the storage succeeded");
        // The two length bytes are reinterpreted as signed: 0x0005 is a text of 5 bytes, 0xFFFF is
        // -1 for a missing text, and 0xFFFE is -2, which has to end in the runtime_error branch.
        const auto n = static_cast<int16_t>(*len);
        if (n == -1) {
            check(!s.has_value(), "length -1 gave a text");
            check(buf.ReadOffset() == before + 2, "missing text moved the position wrongly");
            return;
        }
        check(n >= 0 && s.has_value() && s->size() == static_cast<size_t>(n), "text of the wrong length");
        check(std::memcmp(s->data(), buf.GetBytes().data() + before + 2, s->size()) == 0, "text differs");
        check(buf.ReadOffset() == before + 2 + n, "text read moved the position wrongly");
    } catch (const std::out_of_range&) {
        // Reached when the two length bytes do not fit and also when the text after them does not,
        // so a read that fails halfway must put the position back before the length.
        check(buf.ReadOffset() == before, "failing text read moved the position");
    } catch (const std::runtime_error&) {
        check(len.has_value() && static_cast<int16_t>(*len) < -1, "runtime_error without a negative length");
        check(buf.ReadOffset() == before, "negative length moved the position");
    }
}

// Vec must hold one-byte elements: v.size() serves both as the element count and as the number of
// bytes compared and skipped.
template <class Vec, class Read>
void readBlock(GByteBuf& buf, int32_t count, Read read) {
    const int32_t before = buf.ReadOffset();
    try {
        const Vec v = read(count);
        check(count >= 0 && before >= 0 && static_cast<size_t>(before) + v.size() <= buf.GetBytes().size(),
              "block read outside the storage succeeded");
        check(v.size() == static_cast<size_t>(count), "block of the wrong size");
        // An empty vector may have a null data(), which memcmp must not be given even for zero
        // bytes, hence the test for count 0.
        check(count == 0 || std::memcmp(v.data(), buf.GetBytes().data() + before, v.size()) == 0,
              "block differs");
        check(buf.ReadOffset() == before + count, "block read moved the position wrongly");
    } catch (const std::invalid_argument&) {
        // A negative count must be refused as such wherever the position stands; running past the
        // storage is the separate out_of_range case below.
        check(count < 0, "invalid_argument for a count that is not negative");
        check(buf.ReadOffset() == before, "refused block read moved the position");
    } catch (const std::out_of_range&) {
        check(buf.ReadOffset() == before, "failing block read moved the position");
    }
}

// Moves a position by an amount the input picks: mostly small, sometimes
// toward the 32-bit limits (where the move itself must refuse).
int32_t distance(FuzzedDataProvider& in) {
    // Picks 2 and 3 both land in the default, so two of the four selector values give an amount
    // from the full 32-bit range.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeIntegralInRange<int32_t>(-16, 16);
    case 1:
        return in.ConsumeIntegralInRange<int32_t>(-70000, 70000);
    default:
        return in.ConsumeIntegral<int32_t>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The size itself is taken from the back of the input, so it can exceed what is left;
    // ConsumeBytes then returns fewer bytes. With 10 input bytes, a size of 10 uses one of them
    // and yields a storage of 9.
    const size_t storageSize = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes());
    std::vector<uint8_t> storage = in.ConsumeBytes<uint8_t>(storageSize);

    std::optional<GByteBuf> made;
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: // the array as storage
        made.emplace(std::move(storage));
        break;
    case 1: // written into a buffer of a chosen capacity (it grows when needed)
        made.emplace(in.ConsumeIntegralInRange<int32_t>(0, 256));
        made->WriteBytes(storage);
        break;
    default: // the default capacity
        made.emplace();
        made->WriteBytes(storage);
        break;
    }
    GByteBuf& buf = *made;
    buf.SetBigEndian(in.ConsumeBool());

    // Stops once the input is spent, since the provider would then keep returning the lowest value
    // and repeat operation 0; the cap of 256 bounds long inputs.
    for (int op = 0; op < 256 && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 17)) {
        case 0:
            scalar(buf, 1, [&] { return uint64_t{buf.ReadByte()}; });
            break;
        case 1: {
            const int32_t before = buf.ReadOffset();
            const auto b = expected(buf, before, 1);
            try {
                const bool v = buf.ReadBool();
                // Only a byte of exactly 1 may read as true; a byte of 2 must give false.
                check(b.has_value() && v == (*b == 1), "bool read differs from the storage");
            } catch (const std::out_of_range&) {
                check(!b.has_value() && buf.ReadOffset() == before, "bool read failed wrongly");
            }
            break;
        }
        case 2:
            // Going through the unsigned type of the same width prevents sign extension: a short
            // of -1 has to compare as 0xFFFF, as expected() builds it, not as 64 set bits.
            scalar(buf, 2, [&] { return uint64_t{static_cast<uint16_t>(buf.ReadShort())}; });
            break;
        case 3:
            scalar(buf, 4, [&] { return uint64_t{static_cast<uint32_t>(buf.ReadInt())}; });
            break;
        case 4:
            scalar(buf, 8, [&] { return static_cast<uint64_t>(buf.ReadLong()); });
            break;
        case 5:
            // Compares bit patterns, not numbers, so a NaN can match itself and 0.0 stays distinct
            // from -0.0.
            scalar(buf, 4, [&] { return uint64_t{std::bit_cast<uint32_t>(buf.ReadFloat())}; });
            break;
        case 6:
            scalar(buf, 8, [&] { return std::bit_cast<uint64_t>(buf.ReadDouble()); });
            break;
        case 7:
            readString(buf);
            break;
        case 8:
            readBlock<std::vector<uint8_t>>(buf, distance(in), [&](int32_t n) { return buf.ReadBytes(n); });
            break;
        case 9:
            readBlock<std::vector<int8_t>>(buf, distance(in), [&](int32_t n) { return buf.ReadSBytes(n); });
            break;
        case 10: {
            const int32_t before = buf.ReadOffset();
            const int32_t n = distance(in);
            try {
                buf.SkipRead(n);
                check(buf.ReadOffset() == static_cast<int32_t>(int64_t{before} + n), "skip landed elsewhere");
            } catch (const std::out_of_range&) {
                // Summed in 64 bits so the check itself cannot overflow: from 10, a skip of
                // 2147483647 gives 2147483657 and may be refused. A target that is negative or
                // past the storage but fits 32 bits must be accepted, which is why expected()
                // handles such positions.
                const int64_t moved = int64_t{before} + n;
                check(moved < INT32_MIN || moved > INT32_MAX, "skip inside 32 bits refused");
                check(buf.ReadOffset() == before, "refused skip moved the position");
            }
            break;
        }
        case 11:
            buf.MarkReadOffset();
            break;
        case 12:
            // Nothing is recorded about where this lands; each later operation asks the buffer for
            // its position afresh.
            buf.ResetReadOffset();
            break;
        case 13:
            // Needs no bookkeeping here, as expected() asks the buffer for its order at every
            // read.
            buf.SetBigEndian(!buf.IsBigEndian());
            break;
        case 14:
            // May be negative, as when the write position is 4 and the read position 10, giving
            // -6. Widened first because a read position near the lower 32-bit limit would overflow
            // the subtraction.
            check(buf.ReadableBytes() == int64_t{buf.WriteOffset()} - buf.ReadOffset(),
                  "readable bytes miscounted");
            try {
                const std::vector<uint8_t> copy = buf.GetCopy();
                check(copy.size() == static_cast<size_t>(buf.WriteOffset()), "copy of the wrong size");
            } catch (const std::out_of_range&) {
                // The copy spans from 0 to the write position, so a refusal is right only when
                // that position is negative or past the storage.
                check(buf.WriteOffset() < 0 || static_cast<size_t>(buf.WriteOffset()) > buf.GetBytes().size(),
                      "copy of a valid range refused");
            }
            break;
        case 15:
            buf.Clear();
            check(buf.ReadOffset() == 0 && buf.WriteOffset() == 0, "clear left a position");
            break;
        case 16:
            // Writes between reads; kept small so the storage stays bounded.
            try {
                // At most 256 operations of 64 skipped bytes add up to 16384 bytes of gaps. A
                // refused skip or write is accepted and the loop goes on; later reads are compared
                // with whatever storage results.
                buf.SkipWrite(in.ConsumeIntegralInRange<int32_t>(-64, 64));
                switch (in.ConsumeIntegralInRange(0, 3)) {
                case 0:
                    buf.WriteInt(in.ConsumeIntegral<int32_t>());
                    break;
                case 1:
                    // Unlike the integers, this text is taken from the front of the remaining
                    // input, just behind the bytes used as storage.
                    buf.WriteString(in.ConsumeRandomLengthString(64));
                    break;
                case 2:
                    buf.WriteShort(in.ConsumeIntegral<int16_t>());
                    break;
                default:
                    buf.WriteByte(in.ConsumeIntegral<uint8_t>());
                    break;
                }
            } catch (const std::out_of_range&) {
            } catch (const std::length_error&) {
            }
            break;
        default: {
            // CopyTo from the storage itself, as a reader re-packing what it read.
            const std::vector<uint8_t> source = buf.GetBytes();
            // Reaches two past either end, so a source of 10 bytes gets offsets from -2 to 12,
            // mixing valid and invalid ranges. The source is a separate copy, so nothing CopyTo
            // does to the buffer can move or alter it.
            const int32_t offset =
                in.ConsumeIntegralInRange<int32_t>(-2, static_cast<int32_t>(source.size()) + 2);
            const int32_t length = in.ConsumeIntegralInRange<int32_t>(-2, 64);
            try {
                buf.CopyTo(source, offset, length);
            } catch (const std::out_of_range&) {
            } catch (const std::length_error&) {
            }
            break;
        }
        }
    }
    return 0;
}
