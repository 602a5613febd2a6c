/*
 * Pins the run record's binary and text forms from both ends: what encode() and toText() write,
 * decode() and fromText() must read back equal, and malformed input must come back as an error
 * with a fixed code. The tests start from sample() or longRun(), change a field or an encoded
 * byte, and compare the outcome. Edits to encoded bytes need reseal() afterwards when a check
 * other than the checksum is meant to answer. Byte positions used in the edits follow from
 * sample(), so changing its game version or step rate moves them.
 */
#include "contract/RunRecord.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace glintway {
namespace {

using Kind = RunRecord::InputKind;
using Reason = RunRecord::Reason;

// The edits by byte position count on these values: the five characters of "1.0.0" put the mode at
// byte 13. The fields left at their defaults are the newest format version, the step rate of 240,
// an empty ticket and autoplayed off.
RunRecord sample() {
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.mode = RunRecord::Mode::shapes;
    // The top bit is set, so a seed squeezed through a narrower or signed form would show up in
    // the round trip.
    r.seed = 0xFEDCBA9876543210ULL;
    r.inputs = {{3, Kind::press}, {130, Kind::key}, {131, Kind::press}, {20000, Kind::press}};
    r.score = 17;
    r.steps = 20100;
    return r;
}

// A 200-point run: two taps per point, about 70 steps apart.
RunRecord longRun() {
    RunRecord r = sample();
    r.inputs.clear();
    std::uint32_t step = 0;
    for (int i = 0; i < 400; ++i) {
        // Gaps run from 60 to 99 and repeat every 40 inputs, 3180 steps a cycle. Ten cycles put
        // the last input at step 31800, and the run ends at 31850.
        step += 60 + static_cast<std::uint32_t>(i % 40);
        r.inputs.push_back({step, i % 7 == 0 ? Kind::key : Kind::press});
    }
    r.score = 200;
    r.steps = step + 50;
    return r;
}

// Rewrites the checksum after a change, so the decoder sees the field itself.
void reseal(std::vector<std::uint8_t>& bytes) {
    // The checksum covers all bytes but its own four at the end, so the buffer must hold at least
    // four; with fewer the unsigned subtraction would wrap.
    const auto crc = static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size() - 4)));
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: a checksum of 0x11223344 is stored as 44 33 22 11.
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

TEST(RunRecordTest, BinaryAndTextFormsRoundTrip) {
    for (const RunRecord& r : {sample(), longRun()}) {
        EXPECT_EQ(RunRecord::decode(r.encode().value()).value(), r);
        const std::string text = r.toText().value();
        // The text must hold nothing outside the base64url alphabet, so "+", "/" and "=" are not
        // written, though padding is accepted on reading.
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(RunRecord::fromText(text).value(), r);
        // Pasted with white space around it or padding after it.
        EXPECT_EQ(
            RunRecord::fromText("  \n" + text + std::string((4 - text.size() % 4) % 4, '=') + "\r\n").value(),
            r);
    }
}

TEST(RunRecordTest, ARunOfTwoHundredPointsFitsInTwoKibibytes) {
    EXPECT_LT(longRun().encode().value().size(), 2048u);
    // The tighter of the two bounds: at six bits a character, 2048 characters carry 1536 bytes,
    // which leaves under four bytes for each of the 400 inputs.
    EXPECT_LT(longRun().toText().value().size(), 2048u);
}

TEST(RunRecordTest, TheLayoutIsFixed) {
    // The first bytes of the contract: magic, the version, "1.0.0", 240 steps
    // a second (two varint bytes), shapes.
    for (const std::uint8_t version : {1, 2}) {
        RunRecord r = sample();
        r.formatVersion = version;
        const std::vector<std::uint8_t> bytes = r.encode().value();
        // The 5 is the length of the game version. The rate is a varint, low seven bits first:
        // 0xF0 gives 112 and says more follows, 0x01 adds 128, together 240.
        const std::vector<std::uint8_t> head{'G', 'W', 'R', 'R', version, 5,    '1',
                                             '.', '0', '.', '0', 0xF0,    0x01, 1};
        ASSERT_GT(bytes.size(), head.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())),
                  head);
    }
    // Version 2 ends with the ticket and the flags before the checksum.
    RunRecord r = sample();
    r.ticket = "Tk";
    r.autoplayed = true;
    const std::vector<std::uint8_t> bytes = r.encode().value();
    const std::vector<std::uint8_t> tail{2, 'T', 'k', 1};
    // The last four bytes are the checksum, so the four before them are the ticket's length, its
    // two characters and the flags, where autoplayed is the value 1.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 8, bytes.end() - 4), tail);
}

// Records of every earlier version are read and write back to their own
// bytes; a record the game writes now is of the newest version.
TEST(RunRecordTest, EveryVersionIsReadAndKeepsItsBytes) {
    RunRecord old = sample();
    old.formatVersion = 1;
    const std::vector<std::uint8_t> v1 = old.encode().value();
    const RunRecord back = RunRecord::decode(v1).value();
    EXPECT_EQ(back.formatVersion, 1u);
    // The decoded record keeps version 1, and encode() writes the version the record names, so
    // reading an old record and storing it again does not upgrade it.
    EXPECT_EQ(back.encode().value(), v1);

    RunRecord now = sample();
    EXPECT_EQ(now.formatVersion, RunRecord::kFormatVersion);
    now.ticket = "q7Vh3w-K_0sJb2xZ4Lm9aA";
    now.autoplayed = true;
    EXPECT_EQ(RunRecord::fromText(now.toText().value()).value(), now);
}

// One way to spoil the encoded sample, with the error code and a piece of the message that
// decode() must answer with.
struct BadBytes {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    Reason reason;
    const char* says;
};

TEST(RunRecordTest, DamagedRecordsAreRefusedWithTheirReason) {
    // Several checks compete for a damaged record, and the cases fix which one answers. Wrong
    // magic, a cut and extra bytes are reported as such although the checksum no longer fits
    // either; the flipped byte is left unsealed so that the checksum is what fails.
    const std::vector<BadBytes> cases = {
        {"empty", [](auto& b) { b.clear(); }, Reason::truncated, "not a run record"},
        {"other file", [](auto& b) { b[0] = 'P'; }, Reason::badMagic, "not a run record"},
        {"newer version",
         [](auto& b) {
             b[4] = 3;
             reseal(b);
         },
         Reason::unknownVersion, "unknown format version 3"},
        {"unknown flags",
         [](auto& b) {
             // The fifth byte from the end is the flags byte, just before the checksum. Autoplayed
             // is 1, so 2 is a bit with no meaning and must be refused, not ignored.
             b[b.size() - 5] = 2;
             reseal(b);
         },
         Reason::badField, "flags"},
        {"a byte flipped", [](auto& b) { b[20] ^= 0x10; }, Reason::badChecksum, "bad checksum"},
        {"cut in the header", [](auto& b) { b.resize(12); }, Reason::truncated, "truncated"},
        {"cut in the inputs", [](auto& b) { b.resize(b.size() - 6); }, Reason::truncated, "truncated"},
        {"bytes after the end", [](auto& b) { b.push_back(0); }, Reason::trailingBytes, "after the checksum"},
        {"too large", [](auto& b) { b.resize(RunRecord::kMaxBytes + 1); }, Reason::tooLarge, "more than"},
        {"unknown mode",
         [](auto& b) {
             // Byte 13 follows four of magic, one of version, six of game version and two of step
             // rate.
             b[13] = 7;
             reseal(b);
         },
         Reason::badField, "mode"},
    };
    const std::vector<std::uint8_t> good = sample().encode().value();
    for (const BadBytes& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so no damage carries over to the next.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        const Result<RunRecord> r = RunRecord::decode(bytes);
        ASSERT_FALSE(r.ok()) << "accepted";
        EXPECT_EQ(r.error().code, RunRecord::reasonName(c.reason)) << r.error().message;
        EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
    }
}

// One change that makes a valid record invalid, applied to the fields before encoding.
struct BadRecord {
    const char* name;
    std::function<void(RunRecord&)> change;
    Reason reason;
};

TEST(RunRecordTest, RecordsThatBreakARuleAreNeitherWrittenNorRead) {
    // Together these state the rules: input steps start at 1, strictly rise and do not pass the
    // record's steps, an end comes last, and a version 1 record may not carry a ticket or a flag.
    // Such a record is refused rather than written with the field dropped.
    const std::vector<BadRecord> cases = {
        {"two inputs at one step", [](RunRecord& r) { r.inputs[2].step = r.inputs[1].step; },
         Reason::outOfOrder},
        {"inputs backwards", [](RunRecord& r) { std::swap(r.inputs[0], r.inputs[1]); }, Reason::outOfOrder},
        {"an input at step 0", [](RunRecord& r) { r.inputs[0].step = 0; }, Reason::outOfOrder},
        {"an input after the end", [](RunRecord& r) { r.inputs.back().step = r.steps + 1; },
         Reason::outOfOrder},
        {"an end before the last input", [](RunRecord& r) { r.inputs[1].kind = Kind::end; },
         Reason::outOfOrder},
        {"an unknown input", [](RunRecord& r) { r.inputs[1].kind = static_cast<Kind>(0); }, Reason::badField},
        {"no steps", [](RunRecord& r) { r.steps = 0; }, Reason::badField},
        {"longer than two hours", [](RunRecord& r) { r.steps = RunRecord::kMaxSteps + 1; }, Reason::tooLarge},
        {"no game version", [](RunRecord& r) { r.gameVersion.clear(); }, Reason::badField},
        {"a control character in the version", [](RunRecord& r) { r.gameVersion = "1.0\n"; },
         Reason::badField},
        {"negative score", [](RunRecord& r) { r.score = -1; }, Reason::badField},
        {"no step rate", [](RunRecord& r) { r.stepRate = 0; }, Reason::badField},
        {"a ticket in version 1",
         [](RunRecord& r) {
             r.formatVersion = 1;
             r.ticket = "abc";
         },
         Reason::badField},
        {"a flag in version 1",
         [](RunRecord& r) {
             r.formatVersion = 1;
             r.autoplayed = true;
         },
         Reason::badField},
        {"a ticket that is no base64url", [](RunRecord& r) { r.ticket = "a b"; }, Reason::badField},
        {"a ticket too long",
         [](RunRecord& r) { r.ticket = std::string(RunRecord::kMaxTicketBytes + 1, 'a'); }, Reason::badField},
        {"a version yet to come", [](RunRecord& r) { r.formatVersion = 3; }, Reason::unknownVersion},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r = sample();
        c.change(r);
        // Both writers must refuse for the same reason. The list holds copies of the errors, so
        // they outlive the temporary results; error() throws if a writer accepted the record.
        for (const Error& e : {r.encode().error(), r.toText().error()}) {
            EXPECT_EQ(e.code, RunRecord::reasonName(c.reason)) << e.message;
        }
    }
}

TEST(RunRecordTest, AnEndAtTheLastStepIsAccepted) {
    RunRecord r = sample();
    // The bound is inclusive: with steps at 20100, an input at 20100 is valid and one at 20101 is
    // not.
    r.inputs.push_back({r.steps, Kind::end});
    EXPECT_EQ(RunRecord::decode(r.encode().value()).value(), r);
}

TEST(RunRecordTest, TextThatIsNotBase64UrlIsRefused) {
    const std::string good = sample().toText().value();
    // The first three put a foreign character in the middle or at the end. The last two have
    // lengths 1 and 5: one character left over after groups of four holds six bits, too few for a
    // byte.
    for (const std::string& text : {good.substr(0, 10) + "+" + good.substr(11), good.substr(0, 10) + "/",
                                    good + "!", std::string("A"), std::string("AAAAA")}) {
        SCOPED_TRACE(text);
        const Result<RunRecord> r = RunRecord::fromText(text);
        ASSERT_FALSE(r.ok()) << "accepted";
        EXPECT_EQ(r.error().code, "bad_text") << r.error().message;
    }
}

TEST(RunRecordTest, AnInputCountBeyondTheBytesIsNotBelieved) {
    // A record that announces millions of inputs must fail at once, not after
    // reserving memory for them.
    RunRecord r = sample();
    r.formatVersion = 1;
    r.inputs.clear();
    std::vector<std::uint8_t> bytes = r.encode().value();
    // In version 1 the count is the byte before the checksum; make it a 4-byte 2^27.
    bytes.erase(bytes.end() - 5, bytes.end());
    // The first three bytes carry only the sign that more follows, and the fourth puts 0x40 at bit
    // 21: 64 times 2^21 is 2^27.
    for (std::uint8_t b : {0x80, 0x80, 0x80, 0x40}) {
        bytes.push_back(b);
    }
    // Room for the checksum that reseal() then fills in; without it reseal() would overwrite the
    // count.
    bytes.insert(bytes.end(), 4, 0);
    reseal(bytes);
    const Result<RunRecord> decoded = RunRecord::decode(bytes);
    ASSERT_FALSE(decoded.ok()) << "accepted";
    EXPECT_EQ(decoded.error().code, "truncated") << decoded.error().message;
}

} // namespace
} // namespace glintway
