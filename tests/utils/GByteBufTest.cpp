/*
 * Checks the byte buffer: how values are laid out in both byte orders, how the storage grows, how
 * the read and write positions move, and how a call that cannot be carried out is refused. The
 * tests treat the buffer as one storage array with two separate 32-bit positions, where GetCopy
 * gives the part up to the write position and GetBytes the whole storage. One table of encodings
 * is run in both byte orders by a parameterised suite. Several tests also check that a refused
 * call left the positions where they were.
 */
#include "utils/GByteBuf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace glintway {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A buffer moves without throwing and its positions read without throwing.
static_assert(std::is_nothrow_move_constructible_v<GByteBuf> && std::is_nothrow_move_assignable_v<GByteBuf>);
// The operands of noexcept are not evaluated, so no buffer is created here.
static_assert(noexcept(std::declval<const GByteBuf&>().ReadableBytes()) && noexcept(
    std::declval<const GByteBuf&>().GetBytes()));

// Gives the bytes from the start of the storage up to the write position, whether or not they have
// been read already.
Bytes written(const GByteBuf& buf) {
    return buf.GetCopy();
}

// Each value written in big-endian order; little-endian is the same bytes reversed.
struct EncodingCase {
    const char* name;
    std::function<void(GByteBuf&)> write;
    std::function<void(GByteBuf&)> readBack; // asserts the value read equals the one written
    Bytes bigEndian;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<EncodingCase>& encodingCases() {
    // Built on the first call, so the table does not depend on the initialisation order of
    // globals. The floating-point rows hold IEEE 754 bits: -2.5 is -1.25 x 2, so the sign is 1,
    // the exponent field 127 + 1 = 128 and the fraction 0.25, which gives C0 20 00 00.
    static const std::vector<EncodingCase> cases = {
        {"Int1",
         [](GByteBuf& b) { b.WriteInt(1); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadInt(), 1); },
         {0, 0, 0, 1}},
        {"IntNegative",
         [](GByteBuf& b) { b.WriteInt(-2); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadInt(), -2); },
         {0xFF, 0xFF, 0xFF, 0xFE}},
        {"IntMin",
         [](GByteBuf& b) { b.WriteInt(std::numeric_limits<std::int32_t>::min()); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadInt(), std::numeric_limits<std::int32_t>::min()); },
         {0x80, 0, 0, 0}},
        {"Short",
         [](GByteBuf& b) { b.WriteShort(0x0102); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadShort(), 0x0102); },
         {0x01, 0x02}},
        {"ShortNegative",
         [](GByteBuf& b) { b.WriteShort(-32768); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadShort(), -32768); },
         {0x80, 0x00}},
        {"Long",
         [](GByteBuf& b) { b.WriteLong(0x0102030405060708LL); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadLong(), 0x0102030405060708LL); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"LongNegative", [](GByteBuf& b) { b.WriteLong(-1); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadLong(), -1); }, Bytes(8, 0xFF)},
        {"Float",
         [](GByteBuf& b) { b.WriteFloat(1.0f); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadFloat(), 1.0f); },
         {0x3F, 0x80, 0x00, 0x00}},
        {"FloatNegative",
         [](GByteBuf& b) { b.WriteFloat(-2.5f); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadFloat(), -2.5f); },
         {0xC0, 0x20, 0x00, 0x00}},
        {"Double",
         [](GByteBuf& b) { b.WriteDouble(1.0); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadDouble(), 1.0); },
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"DoublePi",
         [](GByteBuf& b) { b.WriteDouble(3.141592653589793); },
         [](GByteBuf& b) { EXPECT_EQ(b.ReadDouble(), 3.141592653589793); },
         {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}},
    };
    return cases;
}

class GByteBufEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(GByteBufEncoding, BigEndianStoresMostSignificantFirstAndReadsBack) {
    const EncodingCase& c = GetParam();
    GByteBuf buf;
    // A new buffer starts in big-endian order, and this test relies on that instead of setting it.
    ASSERT_TRUE(buf.IsBigEndian());
    c.write(buf);
    EXPECT_EQ(written(buf), c.bigEndian);
    c.readBack(buf);
    // Zero here means that the read consumed exactly as many bytes as the write produced.
    EXPECT_EQ(buf.ReadableBytes(), 0);
}

TEST_P(GByteBufEncoding, LittleEndianStoresReversedAndReadsBack) {
    const EncodingCase& c = GetParam();
    GByteBuf buf;
    buf.SetBigEndian(false);
    c.write(buf);
    // Reversing all the bytes is right only because a case writes a single value; with two values
    // in one case, their places would be swapped as well.
    EXPECT_EQ(written(buf), Bytes(c.bigEndian.rbegin(), c.bigEndian.rend()));
    c.readBack(buf);
    EXPECT_EQ(buf.ReadableBytes(), 0);
}

// The case name becomes part of the test name, so names in the table must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Values, GByteBufEncoding, ::testing::ValuesIn(encodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GByteBuf, ByteOrderMismatchReadsReversedValue) {
    GByteBuf buf;
    buf.WriteInt(1);
    // The order applies to each call and is not stored with the data, so 00 00 00 01 written
    // big-endian now reads as 0x01000000.
    buf.SetBigEndian(false);
    EXPECT_EQ(buf.ReadInt(), 0x01000000);
}

TEST(GByteBuf, MixedSequenceRoundTripsInBothOrders) {
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        GByteBuf buf(4); // small, so the sequence grows the storage several times
        buf.SetBigEndian(bigEndian);
        // The reads below must follow the order of these writes, because the buffer stores no type
        // tags. Strings carry their own length, while ReadBytes and ReadSBytes are told the count
        // by the caller.
        buf.WriteByte(std::uint8_t{200});
        buf.WriteByte(std::int8_t{-3});
        buf.WriteBool(true);
        buf.WriteShort(-12345);
        buf.WriteInt(-123456789);
        // In big-endian order this is 80 00 00 00 00 00 00 07, with a different byte at each end,
        // so a lost sign bit or a wrong order shows up.
        buf.WriteLong(std::numeric_limits<std::int64_t>::min() + 7);
        buf.WriteFloat(std::numeric_limits<float>::infinity());
        buf.WriteDouble(-0.0);
        buf.WriteString("Grüße, 世界");
        buf.WriteString(std::nullopt);
        buf.WriteBytes(Bytes{9, 8, 7});
        buf.WriteSBytes(std::vector<std::int8_t>{-1, 0, 127, -128});
        buf.WriteDouble(std::numeric_limits<double>::quiet_NaN());

        EXPECT_EQ(buf.ReadByte(), 200);
        EXPECT_EQ(buf.ReadByte(), 253); // -3 as its 8 bits
        EXPECT_TRUE(buf.ReadBool());
        EXPECT_EQ(buf.ReadShort(), -12345);
        EXPECT_EQ(buf.ReadInt(), -123456789);
        EXPECT_EQ(buf.ReadLong(), std::numeric_limits<std::int64_t>::min() + 7);
        EXPECT_EQ(buf.ReadFloat(), std::numeric_limits<float>::infinity());
        // -0.0 compares equal to 0.0, so only the sign bit proves that the value came back
        // unchanged.
        const double negativeZero = buf.ReadDouble();
        EXPECT_EQ(negativeZero, 0.0);
        EXPECT_TRUE(std::signbit(negativeZero));
        EXPECT_EQ(buf.ReadString(), std::optional<std::string>("Grüße, 世界"));
        EXPECT_EQ(buf.ReadString(), std::nullopt);
        EXPECT_EQ(buf.ReadBytes(3), (Bytes{9, 8, 7}));
        EXPECT_EQ(buf.ReadSBytes(4), (std::vector<std::int8_t>{-1, 0, 127, -128}));
        // NaN is not equal to itself, so EXPECT_EQ could not be used here.
        EXPECT_TRUE(std::isnan(buf.ReadDouble()));
        EXPECT_EQ(buf.ReadableBytes(), 0);
    }
}

TEST(GByteBuf, GrowsToTwiceWritePositionPlusLength) {
    GByteBuf buf;
    // The numbers below depend on this default capacity.
    ASSERT_EQ(buf.GetBytes().size(), 128u);
    // 126 bytes leave 2 of the 128 free, so the 4-byte int that follows does not fit and forces
    // growth.
    for (std::uint8_t i = 0; i < 126; ++i) {
        buf.WriteByte(i);
    }
    buf.WriteInt(0x01020304);
    EXPECT_EQ(buf.GetBytes().size(), 260u); // 2 x (126 + 4)
    EXPECT_EQ(buf.WriteOffset(), 130);
    const Bytes copy = buf.GetCopy();
    for (std::uint8_t i = 0; i < 126; ++i) {
        ASSERT_EQ(copy[i], i) << "old content kept at " << int{i};
    }
    EXPECT_EQ(Bytes(copy.begin() + 126, copy.end()), (Bytes{1, 2, 3, 4}));
    // The storage added beyond the write position is filled with zeros.
    EXPECT_TRUE(
        std::all_of(buf.GetBytes().begin() + 130, buf.GetBytes().end(), [](auto b) { return b == 0; }));
}

TEST(GByteBuf, WriteThatExactlyFillsDoesNotGrow) {
    GByteBuf buf(8);
    // Eight bytes fill the capacity exactly. Growth starts when the end of a write lies beyond the
    // storage, not when it meets its end.
    buf.WriteLong(5);
    EXPECT_EQ(buf.GetBytes().size(), 8u);
    buf.WriteByte(std::uint8_t{1});
    EXPECT_EQ(buf.GetBytes().size(), 18u); // 2 x (8 + 1)
}

TEST(GByteBuf, ZeroCapacityBufferGrowsOnFirstWrite) {
    GByteBuf buf(0);
    // The new size comes from the position and the length, 2 x (0 + 2) = 4. Doubling the old size
    // would stay at 0.
    buf.WriteShort(7);
    EXPECT_EQ(buf.GetBytes().size(), 4u);
    EXPECT_EQ(buf.ReadShort(), 7);
}

TEST(GByteBuf, NegativeCapacityIsRejected) {
    EXPECT_THROW(GByteBuf(-1), std::invalid_argument);
}

TEST(GByteBuf, ArrayConstructorMakesWholeArrayReadable) {
    GByteBuf buf(Bytes{0, 0, 1, 0, 0xFF});
    // The write position starts at the end of the given array and the read position at 0, so the
    // content can be read at once.
    EXPECT_EQ(buf.WriteOffset(), 5);
    EXPECT_EQ(buf.ReadableBytes(), 5);
    EXPECT_EQ(buf.ReadInt(), 256);
    EXPECT_EQ(buf.ReadByte(), 0xFF);
    buf.WriteByte(std::uint8_t{9}); // appends after the given content
    EXPECT_EQ(buf.GetCopy(), (Bytes{0, 0, 1, 0, 0xFF, 9}));
    // The five given bytes filled the storage, so the sixth grew it to 2 x (5 + 1).
    EXPECT_EQ(buf.GetBytes().size(), 12u);
}

TEST(GByteBuf, StringEncodings) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        bool bigEndian;
        Bytes expected;
    };
    // The prefix is a 16-bit count of bytes in the buffer's order. Empty is length 0 and missing
    // is -1, stored as FF FF, so the two stay distinct after a round trip. The length 300 is
    // 0x012C, which becomes 2C 01 in little-endian order, while the text bytes keep their order.
    const std::vector<Case> cases = {
        {"empty", std::string(), true, {0x00, 0x00}},
        {"missing", std::nullopt, true, {0xFF, 0xFF}},
        {"ascii", std::string("ab"), true, {0x00, 0x02, 'a', 'b'}},
        {"ascii little-endian", std::string("ab"), false, {0x02, 0x00, 'a', 'b'}},
        {"non-ASCII counts UTF-8 bytes",
         std::string("é世"),
         true,
         {0x00, 0x05, 0xC3, 0xA9, 0xE4, 0xB8, 0x96}},
        {"length above 255", std::string(300, 'z'), false,
         [] {
             Bytes b{0x2C, 0x01};
             b.insert(b.end(), 300, 'z');
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GByteBuf buf;
        buf.SetBigEndian(c.bigEndian);
        buf.WriteString(c.text);
        EXPECT_EQ(buf.GetCopy(), c.expected);
        EXPECT_EQ(buf.ReadString(), c.text);
        EXPECT_EQ(buf.ReadableBytes(), 0);
    }
}

TEST(GByteBuf, LongestAllowedStringRoundTrips) {
    GByteBuf buf;
    // The prefix is read as a signed 16-bit number, so 0x7FFF = 32767 is the largest length it can
    // hold.
    const std::string text(GByteBuf::maxStringBytes, 'x');
    buf.WriteString(text);
    EXPECT_EQ(buf.WriteOffset(), 2 + 32767);
    EXPECT_EQ(buf.GetCopy()[0], 0x7F);
    EXPECT_EQ(buf.GetCopy()[1], 0xFF);
    EXPECT_EQ(buf.ReadString(), text);
}

TEST(GByteBuf, TooLongStringIsRefusedAndNothingWritten) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one byte over", std::string(32768, 'x')},
        {"40,000 bytes", std::string(40000, 'y')},
        // 16,384 two-byte characters: few characters, too many UTF-8 bytes.
        {"multi-byte characters",
         [] {
             // Gives 16384 x 2 = 32768 bytes, one more than the limit.
             std::string s;
             for (int i = 0; i < 16384; ++i) {
                 s += "é";
             }
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GByteBuf buf;
        // A value written beforehand shows that the refused string leaves earlier content and the
        // write position alone. The unchanged storage size shows that the length is checked before
        // any growth.
        buf.WriteInt(42);
        EXPECT_THROW(buf.WriteString(c.text), std::length_error);
        EXPECT_EQ(buf.WriteOffset(), 4);
        EXPECT_EQ(buf.GetBytes().size(), 128u);
        EXPECT_EQ(buf.ReadInt(), 42);
    }
}

TEST(GByteBuf, NegativeStringLengthOtherThanMissingFailsWithoutConsuming) {
    // The prefix FF FE is -2. Only -1 has a meaning among negative lengths, so this counts as bad
    // data, and the two prefix bytes remain unread.
    GByteBuf buf(Bytes{0xFF, 0xFE, 'a', 'b'});
    EXPECT_THROW((void)buf.ReadString(), std::runtime_error);
    EXPECT_EQ(buf.ReadOffset(), 0);
}

TEST(GByteBuf, ReadBoolIsTrueOnlyForOne) {
    // Unlike a C++ conversion, where any non-zero number is true, 2 and 255 read as false here.
    const std::vector<std::pair<std::uint8_t, bool>> cases = {
        {0, false}, {1, true}, {2, false}, {255, false}};
    for (const auto& [byte, expected] : cases) {
        GByteBuf buf(Bytes{byte});
        EXPECT_EQ(buf.ReadBool(), expected) << "byte " << int{byte};
    }
}

TEST(GByteBuf, ResetReadOffsetRepeatsReadsFromMark) {
    GByteBuf buf;
    buf.WriteInt(11);
    buf.WriteInt(22);
    buf.WriteShort(33);
    EXPECT_EQ(buf.ReadInt(), 11);
    // The mark is set at 4, after the first int, so a reset returns there and not to the start.
    buf.MarkReadOffset();
    EXPECT_EQ(buf.ReadInt(), 22);
    EXPECT_EQ(buf.ReadShort(), 33);
    buf.ResetReadOffset();
    EXPECT_EQ(buf.ReadOffset(), 4);
    EXPECT_EQ(buf.ReadInt(), 22);
    EXPECT_EQ(buf.ReadShort(), 33);
}

TEST(GByteBuf, ClearEmptiesCopyButKeepsStorage) {
    GByteBuf buf;
    buf.WriteInt(0x0A0B0C0D);
    (void)buf.ReadShort();
    // The read position is 2 by now, because the short was read. A mark still at 0 would make the
    // later reset check prove nothing.
    buf.MarkReadOffset();
    buf.Clear();
    EXPECT_TRUE(buf.GetCopy().empty());
    EXPECT_EQ(buf.ReadOffset(), 0);
    EXPECT_EQ(buf.WriteOffset(), 0);
    buf.ResetReadOffset();
    EXPECT_EQ(buf.ReadOffset(), 0); // the mark was cleared too
    ASSERT_EQ(buf.GetBytes().size(), 128u);
    // Clear moves the positions but leaves the old bytes in the storage until later writes replace
    // them.
    EXPECT_EQ(Bytes(buf.GetBytes().begin(), buf.GetBytes().begin() + 4), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(GByteBuf, SkipWriteLeavesZerosAndSkipReadMovesReadPosition) {
    GByteBuf buf;
    // The storage of a new buffer is zero-filled, so the ten skipped bytes come out as zeros.
    buf.SkipWrite(10);
    EXPECT_EQ(buf.GetCopy(), Bytes(10, 0));
    buf.WriteByte(std::uint8_t{5});
    buf.SkipRead(10);
    EXPECT_EQ(buf.ReadableBytes(), 1);
    EXPECT_EQ(buf.ReadByte(), 5);
}

TEST(GByteBuf, WritingAfterSkippingPastCapacityGrowsFromThere) {
    GByteBuf buf(4);
    // Skipping does not grow the storage: the position is now 10 while the storage still has 4
    // bytes.
    buf.SkipWrite(10);
    EXPECT_THROW((void)buf.GetCopy(), std::out_of_range); // written end lies beyond the storage
    // This write grows the storage from position 10 on, and the gap before it is filled with
    // zeros.
    buf.WriteShort(0x0102);
    EXPECT_EQ(buf.GetBytes().size(), 24u); // 2 x (10 + 2)
    Bytes expected(10, 0);
    expected.insert(expected.end(), {1, 2});
    EXPECT_EQ(buf.GetCopy(), expected);
}

TEST(GByteBuf, SkipThatOverflowsThePositionIsRefused) {
    GByteBuf buf;
    // The position can go as far as the largest 32-bit value because skipping allocates nothing.
    buf.SkipWrite(std::numeric_limits<std::int32_t>::max());
    EXPECT_THROW(buf.SkipWrite(1), std::out_of_range);
    EXPECT_EQ(buf.WriteOffset(), std::numeric_limits<std::int32_t>::max());
    // The position itself is valid here, but the storage size the write would need is too large,
    // hence length_error and not out_of_range.
    EXPECT_THROW(buf.WriteByte(std::uint8_t{1}), std::length_error);
}

TEST(GByteBuf, WriteAtNegativePositionThrowsAndStorageStays) {
    GByteBuf buf(8);
    // A negative skip may take the position below zero; the error appears at the next write.
    buf.SkipWrite(-2);
    EXPECT_THROW(buf.WriteInt(1), std::out_of_range);
    EXPECT_THROW(buf.WriteString("ab"), std::out_of_range);
    EXPECT_EQ(buf.WriteOffset(), -2);
    EXPECT_EQ(buf.GetBytes(), Bytes(8, 0));
}

TEST(GByteBuf, ReadInsideStorageButPastWrittenDataGivesStorageContent) {
    GByteBuf buf(16);
    buf.WriteByte(std::uint8_t{1});
    // Reads are bounded by the storage, not by the write position. The written 01 is followed by
    // three zero bytes of storage, which gives 0x01000000.
    EXPECT_EQ(buf.ReadInt(), 0x01000000);
    // The write position is 1 and the read position 4, so the difference is negative and is
    // returned as it is.
    EXPECT_EQ(buf.ReadableBytes(), -3);
    EXPECT_EQ(buf.ReadLong(), 0);
}

// Positions can sit at opposite ends of the 32-bit range; their difference
// used to overflow a 32-bit int.
TEST(GByteBuf, ReadableBytesIsExactForPositionsFarApart) {
    GByteBuf buf;
    buf.SkipRead(std::numeric_limits<std::int32_t>::min());
    // 0 - (-2^31) = 2^31, one more than a 32-bit int can hold.
    EXPECT_EQ(buf.ReadableBytes(), std::int64_t{1} << 31);
    buf.SkipWrite(std::numeric_limits<std::int32_t>::max());
    // (2^31 - 1) - (-2^31) = 2^32 - 1, the largest difference two positions can have.
    EXPECT_EQ(buf.ReadableBytes(), (std::int64_t{1} << 32) - 1);
    // Brings both positions back to 0, so that the next two skips can reach the opposite ends.
    buf.Clear();
    buf.SkipRead(std::numeric_limits<std::int32_t>::max());
    buf.SkipWrite(std::numeric_limits<std::int32_t>::min());
    // -2^31 - (2^31 - 1) = 1 - 2^32, the smallest possible difference.
    EXPECT_EQ(buf.ReadableBytes(), 1 - (std::int64_t{1} << 32));
}

TEST(GByteBuf, ReadPastEndOfStorageThrowsAndKeepsReadOffset) {
    struct Case {
        const char* name;
        std::int32_t start; // read position in the 7-byte storage below
        std::function<void(GByteBuf&)> read;
    };
    // Apart from ReadString, each start leaves one byte fewer than the read needs: ReadInt at 4
    // finds 3 bytes, and ReadLong at 0 finds 7 of its 8.
    const std::vector<Case> cases = {
        {"ReadByte", 7,
         [](GByteBuf& b) {
             (void)b.ReadByte();
         }},
        {"ReadBool", 7,
         [](GByteBuf& b) {
             (void)b.ReadBool();
         }},
        {"ReadShort", 6,
         [](GByteBuf& b) {
             (void)b.ReadShort();
         }},
        {"ReadInt", 4,
         [](GByteBuf& b) {
             (void)b.ReadInt();
         }},
        {"ReadLong", 0,
         [](GByteBuf& b) {
             (void)b.ReadLong();
         }},
        {"ReadFloat", 4,
         [](GByteBuf& b) {
             (void)b.ReadFloat();
         }},
        {"ReadDouble", 0,
         [](GByteBuf& b) {
             (void)b.ReadDouble();
         }},
        {"ReadBytes", 4,
         [](GByteBuf& b) {
             (void)b.ReadBytes(4);
         }},
        {"ReadSBytes", 4,
         [](GByteBuf& b) {
             (void)b.ReadSBytes(4);
         }},
        // The length (5) is readable, the text behind it is not.
        {"ReadString", 4,
         [](GByteBuf& b) {
             (void)b.ReadString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GByteBuf buf(Bytes{0, 0, 0, 0, 0x00, 0x05, 'a'});
        buf.SkipRead(c.start);
        EXPECT_THROW(c.read(buf), std::out_of_range);
        // For ReadString this means that the two length bytes are not consumed either, although
        // they could be read.
        EXPECT_EQ(buf.ReadOffset(), c.start);
    }
}

TEST(GByteBuf, ReadAtNegativeOffsetThrows) {
    GByteBuf buf;
    // As with writing, the skip below zero is accepted and the next read is refused.
    buf.SkipRead(-1);
    EXPECT_THROW((void)buf.ReadByte(), std::out_of_range);
    EXPECT_EQ(buf.ReadOffset(), -1);
}

TEST(GByteBuf, NegativeByteCountIsAUsageError) {
    GByteBuf buf;
    // A negative count gives invalid_argument, which sets it apart from the out_of_range of a read
    // past the storage.
    EXPECT_THROW((void)buf.ReadBytes(-1), std::invalid_argument);
    EXPECT_THROW((void)buf.ReadSBytes(-1), std::invalid_argument);
    EXPECT_EQ(buf.ReadOffset(), 0);
}

TEST(GByteBuf, ReadBytesReturnsNewArrayAndEmptyForZero) {
    GByteBuf buf(Bytes{1, 2, 3});
    EXPECT_TRUE(buf.ReadBytes(0).empty());
    EXPECT_EQ(buf.ReadBytes(3), (Bytes{1, 2, 3}));
    EXPECT_TRUE(buf.ReadBytes(0).empty()); // at the end of storage, still fine
}

TEST(GByteBuf, WriteBytesRangeWritesOnlyTheSelectedBytes) {
    GByteBuf buf;
    // The numbers are a start and a count, not a start and an end: 1, 3 selects indexes 1 to 3.
    buf.WriteBytes(Bytes{1, 2, 3, 4, 5}, 1, 3);
    EXPECT_EQ(buf.GetCopy(), (Bytes{2, 3, 4}));
    // A start equal to the array size is valid when the count is zero, and nothing is written.
    buf.WriteBytes(Bytes{1, 2}, 2, 0);
    EXPECT_EQ(buf.WriteOffset(), 3);
}

TEST(GByteBuf, WriteBytesRangeOutsideArrayThrowsAndWritesNothing) {
    // Neither number may be negative, and their sum may be at most 5. In the last pair both
    // numbers would fit alone, but 3 + 3 = 6 does not.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {-1, 1}, {0, -1}, {0, 6}, {5, 1}, {3, 3}};
    for (const auto& [offset, length] : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
        GByteBuf buf;
        EXPECT_THROW(buf.WriteBytes(Bytes{1, 2, 3, 4, 5}, offset, length), std::out_of_range);
        EXPECT_EQ(buf.WriteOffset(), 0);
    }
}

TEST(GByteBuf, CopyToPlacesBytesWithoutMovingWritePosition) {
    GByteBuf buf(2);
    buf.WriteByte(std::uint8_t{7});
    const Bytes src{10, 20, 30, 40};
    // The bytes go to the write position, index 1, but the position stays there. They are outside
    // what GetCopy returns, so the test looks at GetBytes.
    buf.CopyTo(src, 1, 3);
    EXPECT_EQ(buf.WriteOffset(), 1);
    EXPECT_EQ(buf.GetBytes().size(), 8u); // 2 x (1 + 3)
    EXPECT_EQ(Bytes(buf.GetBytes().begin(), buf.GetBytes().begin() + 4), (Bytes{7, 20, 30, 40}));
    // Start 2 and count 3 would end at 5, past the four bytes of the source.
    EXPECT_THROW(buf.CopyTo(src, 2, 3), std::out_of_range);
}

// A buffer's own storage as the source: growing replaces the storage under
// the write, and a copy inside it may overlap.
TEST(GByteBuf, WritesFromItsOwnStorage) {
    {
        GByteBuf buf(4);
        buf.WriteInt(0x01020304);
        buf.WriteBytes(buf.GetBytes()); // 4 bytes at 4: grows to 16
        EXPECT_EQ(buf.WriteOffset(), 8);
        EXPECT_EQ(buf.GetCopy(), (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
    }
    {
        GByteBuf buf(4);
        buf.WriteInt(0x01020304);
        // The write needs 4 + 3 = 7 bytes, so the storage has to grow while the source range still
        // refers to its old content.
        buf.WriteBytes(buf.GetBytes(), 1, 3);
        EXPECT_EQ(buf.GetCopy(), (Bytes{1, 2, 3, 4, 2, 3, 4}));
    }
    {
        GByteBuf buf(8);
        buf.WriteInt(0x01020304);
        // Moves the write position from 4 back to 1, so the copy below goes from indexes 0-3 to
        // 1-4. A simple forward copy, byte by byte, would overwrite its source and give 1, 1, 1,
        // 1, 1.
        buf.SkipWrite(-3);
        buf.CopyTo(buf.GetBytes(), 0, 4); // overlaps its own source, no growth
        EXPECT_EQ(Bytes(buf.GetBytes().begin(), buf.GetBytes().begin() + 5), (Bytes{1, 1, 2, 3, 4}));
    }
}

TEST(GByteBuf, ReverseOnlyInBigEndianOrder) {
    GByteBuf buf;
    Bytes a{1, 2, 3};
    // Works in place. The second call, in little-endian order, leaves the array as this one made
    // it.
    buf.Reverse(a);
    EXPECT_EQ(a, (Bytes{3, 2, 1}));
    buf.SetBigEndian(false);
    buf.Reverse(a);
    EXPECT_EQ(a, (Bytes{3, 2, 1}));
}

TEST(GByteBuf, GetCopyIsIndependentOfLaterWrites) {
    GByteBuf buf;
    buf.WriteShort(1);
    Bytes copy = buf.GetCopy();
    // After this, the next write puts 00 02 over the same storage bytes, so a copy that shared
    // them would change.
    buf.Clear();
    buf.WriteShort(2);
    EXPECT_EQ(copy, (Bytes{0, 1}));
}

} // namespace
} // namespace glintway
