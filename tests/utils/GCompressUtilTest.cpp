/*
 * Checks gzip compression and decompression, partly against zlib itself: round trips of many
 * sizes, the header and trailer layout, range arguments, a limit on the inflated size, and the
 * message given for damaged or cut input. Test data comes from seeded generators, so repeated runs
 * see the same bytes. The damage tests turn a rejected input into its message text and look for a
 * fragment of it, which pins the reason and not just the failure. Reading stops at the end of the
 * first gzip member, and bytes after it are ignored.
 */
#include "utils/GCompressUtil.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// The C++ standard fixes the output of mt19937 for a given seed, so the bytes are the same on all
// platforms. Such data hardly compresses, and its packed form comes out longer than the input.
Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(size);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(gen());
    }
    return b;
}

// Compressible: words from a small vocabulary.
Bytes textBytes(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"tile ", "gate ", "glint ", "run ", "score\n", "大", "é "};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < size) {
        s += words[gen() % std::size(words)];
    }
    // The last word may run past the wanted size, so the text is cut. This can split a multi-byte
    // character, which does no harm because the content is handled as plain bytes.
    s.resize(size);
    return {s.begin(), s.end()};
}

// Puts the number together from single bytes, so the result does not depend on the host's byte
// order. Each byte is widened before it is shifted, which keeps the shift by 24 out of signed
// arithmetic. The four bytes from at onwards must exist.
std::uint32_t readLittle32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// Only runtime_error is caught; other types, such as out_of_range, pass through and fail the test.
// The text for accepted input contains none of the expected fragments, so wrongly accepted data
// fails the match too.
std::string errorOf(const Bytes& input) {
    try {
        (void)GCompressUtil::DecompressBytes(input);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(GCompressUtil, RoundTripsManySizes) {
    // Several sizes lie on or next to multiples of 4096, where code that works in blocks of that
    // size would show an off-by-one error.
    const std::vector<std::size_t> sizes = {0, 1, 2, 17, 4095, 4096, 4097, 8192, 3 * 4096, 16 * 4096, 100000};
    for (const std::size_t size : sizes) {
        for (const bool text : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (text ? " text" : " random") << " bytes");
            const Bytes original =
                text ? textBytes(size, 7) : randomBytes(size, static_cast<std::uint32_t>(size));
            const Bytes packed = GCompressUtil::Compress(original);
            EXPECT_EQ(GCompressUtil::DecompressBytes(packed), original);
        }
    }
}

TEST(GCompressUtil, HighlyCompressibleDataInflatesPastManyBlocks) {
    const Bytes zeros(1 << 20, 0);
    const Bytes packed = GCompressUtil::Compress(zeros);
    // Deflate shrinks data by a factor of about 1000 at best, so 1 MiB of zeros needs a little
    // over 1000 bytes.
    EXPECT_LT(packed.size(), 2000u);
    EXPECT_EQ(GCompressUtil::DecompressBytes(packed), zeros);
}

TEST(GCompressUtil, CompressWritesOneGzipMemberWithCrcAndLength) {
    const Bytes original = textBytes(5000, 3);
    const Bytes packed = GCompressUtil::Compress(original);
    // A member without optional fields has 10 header bytes and 8 trailer bytes. The check also
    // keeps the indexes below in range.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    EXPECT_EQ(packed[2], 8); // deflate
    EXPECT_EQ(packed[3], 0); // no optional fields
    const auto crc =
        static_cast<std::uint32_t>(crc32(0L, original.data(), static_cast<uInt>(original.size())));
    // The trailer holds the CRC-32 of the uncompressed content and then its length, both in
    // little-endian order.
    EXPECT_EQ(readLittle32(packed, packed.size() - 8), crc);
    EXPECT_EQ(readLittle32(packed, packed.size() - 4), original.size());
}

TEST(GCompressUtil, EmptyInputCompressesToCompleteMember) {
    const Bytes packed = GCompressUtil::Compress(Bytes{});
    // The smallest empty block takes 10 bits, which fill 2 bytes, so the total is at least 10 + 2
    // + 8 = 20.
    EXPECT_GE(packed.size(), 20u); // header, an empty final block, trailer
    EXPECT_EQ(readLittle32(packed, packed.size() - 4), 0u);
    EXPECT_TRUE(GCompressUtil::DecompressBytes(packed).empty());
}

TEST(GCompressUtil, RangeFormsMatchWholeArrayFormsOnCopy) {
    const Bytes source = textBytes(9000, 11);
    const std::int32_t offset = 1234;
    const std::int32_t count = 5000;
    const Bytes slice(source.begin() + offset, source.begin() + offset + count);

    const Bytes packed = GCompressUtil::Compress(source, offset, count);
    // This comparison works only if the output holds nothing that varies between calls, such as a
    // time stamp in the header.
    EXPECT_EQ(packed, GCompressUtil::Compress(slice));

    // A member embedded between other bytes.
    Bytes framed = randomBytes(37, 1);
    framed.insert(framed.end(), packed.begin(), packed.end());
    const Bytes tail = randomBytes(50, 2);
    framed.insert(framed.end(), tail.begin(), tail.end());
    // The member starts at index 37, right after the first random bytes, and the count is its
    // exact length.
    EXPECT_EQ(GCompressUtil::DecompressBytes(framed, 37, static_cast<std::int32_t>(packed.size())), slice);
}

TEST(GCompressUtil, RangeAtEndWithZeroCountIsEmptyContent) {
    const Bytes source{1, 2, 3};
    // A start equal to the array size is accepted with a count of zero.
    const Bytes packed = GCompressUtil::Compress(source, 3, 0);
    EXPECT_TRUE(GCompressUtil::DecompressBytes(packed).empty());
}

TEST(GCompressUtil, RangeOutsideArrayIsRejected) {
    const Bytes source = GCompressUtil::Compress(Bytes{1, 2, 3});
    const auto size = static_cast<std::int32_t>(source.size());
    // The start and the count must not be negative, and their sum may be at most the size. The
    // last pair is refused although it selects nothing, because its start lies past the end. The
    // source is a valid member, so its content gives no other reason to fail.
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{-1, 1},   {0, -1},   {0, size + 1},
                                                                      {size, 1}, {1, size}, {size + 1, 0}};
    for (const auto& [offset, count] : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << offset << " count " << count);
        EXPECT_THROW((void)GCompressUtil::Compress(source, offset, count), std::out_of_range);
        EXPECT_THROW((void)GCompressUtil::DecompressBytes(source, offset, count), std::out_of_range);
    }
}

TEST(GCompressUtil, ReadsOnlyTheFirstOfTwoMembers) {
    const Bytes first = textBytes(6000, 5);
    const Bytes second = randomBytes(300, 6);
    Bytes stream = GCompressUtil::Compress(first);
    const Bytes packedSecond = GCompressUtil::Compress(second);
    stream.insert(stream.end(), packedSecond.begin(), packedSecond.end());
    // The gzip format allows members to follow one another in a stream; here the second one is
    // left unread.
    EXPECT_EQ(GCompressUtil::DecompressBytes(stream), first);
}

TEST(GCompressUtil, IgnoresGarbageAfterTheTrailer) {
    const Bytes original = textBytes(100, 4);
    Bytes stream = GCompressUtil::Compress(original);
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x00});
    EXPECT_EQ(GCompressUtil::DecompressBytes(stream), original);
}

// A member with every optional header field, made by zlib itself.
Bytes memberWithOptionalFields(const Bytes& content) {
    z_stream zs{};
    // 15 is the window size in bits, and adding 16 asks zlib for a gzip wrapper in place of its
    // own.
    EXPECT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // One subfield: two identifier bytes, the length 2 in little-endian order and two data bytes,
    // 6 bytes in all.
    static Bytef extra[] = {'G', 'W', 2, 0, 'h', 'i'};
    static char name[] = "table.tsv";
    static char comment[] = "a comment";
    gz_header h{};
    h.extra = extra;
    h.extra_len = sizeof extra;
    h.name = reinterpret_cast<Bytef*>(name);
    h.comment = reinterpret_cast<Bytef*>(comment);
    h.hcrc = 1;
    // zlib keeps only a pointer to h and writes the header during deflate, so h and the arrays it
    // refers to must stay alive until then.
    EXPECT_EQ(deflateSetHeader(&zs, &h), Z_OK);
    // The buffer must hold the whole member, because deflate is called just once, with Z_FINISH.
    Bytes out(deflateBound(&zs, static_cast<uLong>(content.size())) + 64);
    // zlib declares its input pointer without const by default, but it does not write through it.
    zs.next_in = const_cast<Bytef*>(content.data());
    zs.avail_in = static_cast<uInt>(content.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(GCompressUtil, SkipsOptionalHeaderFields) {
    const Bytes original = textBytes(3000, 8);
    const Bytes packed = memberWithOptionalFields(original);
    ASSERT_EQ(packed[3], 0x02 | 0x04 | 0x08 | 0x10); // FHCRC, FEXTRA, FNAME, FCOMMENT
    EXPECT_EQ(GCompressUtil::DecompressBytes(packed), original);
}

struct CorruptionCase {
    const char* name;
    std::function<void(Bytes&)> corrupt;
    const char* messagePart;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CorruptionCase& c, std::ostream* os) {
    *os << c.name;
}

class GCompressUtilCorrupt : public ::testing::TestWithParam<CorruptionCase> {};

TEST_P(GCompressUtilCorrupt, IsRejectedWithReason) {
    const CorruptionCase& c = GetParam();
    // A new member is made for each case because corrupt changes it in place. The cases address it
    // by position: the header at the front, the CRC at size - 8 and the length at size - 4.
    Bytes packed = GCompressUtil::Compress(textBytes(20000, 9));
    c.corrupt(packed);
    EXPECT_THAT(errorOf(packed), HasSubstr(c.messagePart));
}

// In the block type case, index 10 is the first deflate byte after the header. Its bits 1 and 2
// hold the block type, and setting both with 0x06 makes it 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, GCompressUtilCorrupt,
    ::testing::Values(
        CorruptionCase{"BadMagic", [](Bytes& b) { b[1] = 0x8C; }, "magic"},
        CorruptionCase{"NotDeflate", [](Bytes& b) { b[2] = 7; }, "not deflate"},
        CorruptionCase{"ReservedFlagBit5", [](Bytes& b) { b[3] |= 0x20; }, "reserved flag bits"},
        CorruptionCase{"ReservedFlagBit6", [](Bytes& b) { b[3] |= 0x40; }, "reserved flag bits"},
        CorruptionCase{"ReservedFlagBit7", [](Bytes& b) { b[3] |= 0x80; }, "reserved flag bits"},
        CorruptionCase{"Crc", [](Bytes& b) { b[b.size() - 8] ^= 0x01; }, "CRC-32 mismatch"},
        CorruptionCase{"CrcHighByte", [](Bytes& b) { b[b.size() - 5] ^= 0x80; }, "CRC-32 mismatch"},
        CorruptionCase{"Length", [](Bytes& b) { b[b.size() - 4] ^= 0x01; }, "length mismatch"},
        CorruptionCase{"LengthHighByte", [](Bytes& b) { b[b.size() - 1] ^= 0x01; }, "length mismatch"},
        // Block type 3 does not exist.
        CorruptionCase{"InvalidBlockType", [](Bytes& b) { b[10] |= 0x06; }, "corrupt deflate data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GCompressUtil, CorruptedContentFailsCrcOrDeflateCheck) {
    // Flipping a bit inside the deflate data is caught by some check, never
    // returned as content.
    const Bytes original = textBytes(20000, 10);
    // The loop below starts at 10, after the header, and stops before size - 9, the index of the
    // last deflate byte ahead of the 8-byte trailer. A step of 97 samples the data without trying
    // each byte.
    const Bytes packed = GCompressUtil::Compress(original);
    // The last deflate byte is skipped: its padding bits carry nothing.
    for (std::size_t at = 10; at < packed.size() - 9; at += 97) {
        // A new copy per round, so that flips do not add up.
        Bytes bad = packed;
        bad[at] ^= 0x10;
        EXPECT_THROW((void)GCompressUtil::DecompressBytes(bad), std::runtime_error) << "flip at " << at;
    }
}

TEST(GCompressUtil, HeaderCrcMismatchIsRejected) {
    Bytes packed = memberWithOptionalFields(textBytes(100, 12));
    // The header CRC sits just before the deflate data; the header ends after
    // 10 fixed bytes, the 2 + 6 extra bytes, the name and the comment.
    const std::size_t hcrcAt = 10 + 2 + 6 + sizeof("table.tsv") + sizeof("a comment");
    // sizeof counts the closing zero that the format stores as well, so the index is 10 + 2 + 6 +
    // 10 + 10 = 38, the first of the two CRC bytes.
    packed[hcrcAt] ^= 0xFF;
    EXPECT_THAT(errorOf(packed), HasSubstr("header CRC"));
}

TEST(GCompressUtil, TheBoundedFormStopsAsSoonAsTheContentPassesItsBound) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                std::size_t{4097}, std::size_t{100000}}) {
        SCOPED_TRACE(n);
        Bytes content(n);
        for (std::size_t i = 0; i < n; ++i) {
            content[i] = static_cast<std::uint8_t>(i * 7);
        }
        const Bytes packed = GCompressUtil::Compress(content);
        // The bound is inclusive: content of exactly n bytes is accepted.
        EXPECT_EQ(GCompressUtil::DecompressBytesAtMost(packed, n), content) << "exactly at the bound";
        EXPECT_EQ(GCompressUtil::DecompressBytesAtMost(packed, n + 5000), content);
        // For n = 0 the unsigned n - 1 would wrap to the largest size, which is no bound at all.
        if (n > 0) {
            EXPECT_THROW((void)GCompressUtil::DecompressBytesAtMost(packed, n - 1), std::length_error);
        }
    }
    // 64 MiB of zeros packed in 64 KB: refused at a 1 MiB bound, whatever the
    // trailer claims.
    const Bytes bomb = GCompressUtil::Compress(Bytes(std::size_t{64} << 20, 0));
    // The packed form is far smaller than the 1 MiB bound, so only the inflated size can cause the
    // refusal.
    ASSERT_LT(bomb.size(), std::size_t{128} << 10);
    try {
        (void)GCompressUtil::DecompressBytesAtMost(bomb, std::size_t{1} << 20);
        // Reached only if the call returns normally; without this line the test would then pass
        // unnoticed.
        ADD_FAILURE() << "inflated";
    } catch (const std::length_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("larger than the 1048576 bytes allowed"));
    }
    // Damage is still reported as damage, not as size.
    Bytes damaged = GCompressUtil::Compress(Bytes(100, 1));
    damaged[0] = 0;
    // length_error does not derive from runtime_error, so this expectation tells damage apart from
    // a size refusal.
    EXPECT_THROW((void)GCompressUtil::DecompressBytesAtMost(damaged, 1000), std::runtime_error);
}

TEST(GCompressUtil, EmptyInputIsRejected) {
    EXPECT_THAT(errorOf(Bytes{}), HasSubstr("empty input"));
}

TEST(GCompressUtil, TruncatedInputIsRejected) {
    const Bytes packed = GCompressUtil::Compress(textBytes(20000, 13));
    struct Case {
        const char* name;
        std::size_t keep;
        const char* messagePart;
    };
    // Below 10 bytes the fixed header is incomplete. From 10 on, the header is whole and the
    // message speaks of the member's end instead, whether deflate data or part of the 8-byte
    // trailer is cut off.
    const std::vector<Case> cases = {
        {"one byte", 1, "inside the gzip header"},
        {"magic and method", 3, "inside the gzip header"},
        {"fixed header", 9, "inside the gzip header"},
        {"header only", 10, "before the gzip member"},
        {"half the data", packed.size() / 2, "before the gzip member"},
        {"no trailer", packed.size() - 8, "before the gzip member"},
        {"half the CRC", packed.size() - 6, "before the gzip member"},
        {"no length", packed.size() - 4, "before the gzip member"},
        {"last byte missing", packed.size() - 1, "before the gzip member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(c.keep));
        EXPECT_THAT(errorOf(cut), HasSubstr(c.messagePart));
    }
}

TEST(GCompressUtil, TruncatedRangeIsRejectedEvenWhenTheArrayGoesOn) {
    const Bytes packed = GCompressUtil::Compress(textBytes(1000, 14));
    // The last trailer byte is in the array but outside the given count, and the reader must not
    // go past the count to fetch it.
    EXPECT_THROW(
        (void)GCompressUtil::DecompressBytes(packed, 0, static_cast<std::int32_t>(packed.size()) - 1),
        std::runtime_error);
}

TEST(GCompressUtil, ZlibStreamIsNotAcceptedAsGzip) {
    const Bytes original = textBytes(500, 15);
    // compress2 takes the capacity in this variable and stores the real length there, which the
    // resize below uses.
    uLongf size = compressBound(static_cast<uLong>(original.size()));
    Bytes zlibStream(size);
    ASSERT_EQ(compress2(zlibStream.data(), &size, original.data(), static_cast<uLong>(original.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    zlibStream.resize(size);
    // A zlib stream has its own two-byte header, starting with 0x78 here, where gzip requires 1F
    // 8B.
    EXPECT_THAT(errorOf(zlibStream), HasSubstr("magic"));
}

} // namespace
} // namespace glintway
