/*
 * Turns a run into a compact byte form and back, and wraps that form in base64url text for
 * sharing. Encoding validates the record first, then writes the magic, version, header fields,
 * inputs as step gaps, the version 2 extras and a CRC-32; decoding reads the same order through a
 * bounds-checked cursor and ends with the same validation. Inside, a broken rule throws a private
 * failure type, which the two public binary calls catch and return as an error. The size helpers
 * mirror the layout, so a field added to the encoder has to be added to the decoder and to them as
 * well.
 */
#include "contract/RunRecord.hpp"

#include "contract/Base64Url.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <array>
#include <limits>

namespace glintway {

namespace {

using Reason = RunRecord::Reason;

// Inside the codec a broken rule unwinds to the public call, which returns it.
struct CodecFailure {
    Reason reason;
    std::string message;
};

constexpr std::array<std::uint8_t, 4> kMagic{'G', 'W', 'R', 'R'};
// CRC-32, written as four bytes, lowest first.
constexpr std::size_t kChecksumBytes = 4;
// A 32-bit value takes at most five varint bytes.
constexpr int kMaxVarintBytes = 5;
// An input is packed as its gap from the previous one, shifted up by two bits, with its kind
// below: a key (2) five steps on gives 5 << 2 | 2 = 22, one byte. Kinds 1 to 3 fill the two bits;
// a fourth kind would need a wider field and so a new format.
constexpr std::uint32_t kKindBits = 2;
constexpr std::uint32_t kKindMask = (1u << kKindBits) - 1u;
// Flags of version 2; every other bit is refused, so a later version may
// give them a meaning.
constexpr std::uint32_t kAutoplayedFlag = 1u;
// One input needs at least one byte: a record cannot hold more inputs than bytes.
constexpr std::uint32_t kMaxInputs = static_cast<std::uint32_t>(RunRecord::kMaxBytes);

// Throws, unlike glintway::fail, which builds the failed Result. Use it only beneath a function
// that catches CodecFailure, as encode and decode do.
[[noreturn]] void fail(Reason reason, std::string message) {
    throw CodecFailure{reason, std::move(message)};
}

// The reason's name becomes the error code, so callers can tell failures apart without reading the
// message.
Error errorOf(const CodecFailure& f) {
    return Error{RunRecord::reasonName(f.reason), f.message};
}

// The cast to zlib's uInt loses nothing: decode caps the size first, and a validated record has at
// most kMaxInputs inputs of four bytes each plus a short header.
std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: 300 is written
// as AC 02. It yields the shortest form, the only one Reader::varint accepts.
void putVarint(std::vector<std::uint8_t>& out, std::uint32_t value) {
    while (value >= 0x80u) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80u));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Lowest byte first whatever the machine's own byte order, so the bytes are the same everywhere.
void putFixed(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A cursor over bytes it does not own; they must outlive it. Each read either advances past a
// whole field or throws, so pos_ never passes the end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t varint(const char* field) {
        // Five groups of seven bits make 35, so the sum is kept in 64 bits and an excess over 32
        // is seen below instead of being shifted away.
        std::uint64_t value = 0;
        for (int i = 0; i < kMaxVarintBytes; ++i) {
            const std::uint8_t b = byte(field);
            value |= static_cast<std::uint64_t>(b & 0x7Fu) << (7 * i);
            if ((b & 0x80u) == 0) {
                // A last byte of zero after the first adds nothing: 80 00 would be a second
                // spelling of 0. Refusing it leaves one encoding per number.
                if (value > std::numeric_limits<std::uint32_t>::max() || (i > 0 && b == 0)) {
                    fail(Reason::badField, fmt::format("{}: not a minimal 32-bit number", field));
                }
                return static_cast<std::uint32_t>(value);
            }
        }
        fail(Reason::badField, fmt::format("{}: a number longer than {} bytes", field, kMaxVarintBytes));
    }

    std::uint64_t fixed(const char* field, int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= static_cast<std::uint64_t>(byte(field)) << (8 * i);
        }
        return value;
    }

    // The bounds check for varint and fixed too, since both read through here.
    std::uint8_t byte(const char* field) {
        if (pos_ >= bytes_.size()) {
            fail(Reason::truncated,
                 fmt::format("truncated: the record ends inside {} (at byte {})", field, pos_));
        }
        return bytes_[pos_++];
    }

    std::string text(const char* field, std::size_t length) {
        // Subtracting from the size cannot wrap because pos_ stays within it, whereas pos_ +
        // length could overflow for a huge length.
        if (bytes_.size() - pos_ < length) {
            fail(Reason::truncated,
                 fmt::format("truncated: the record ends inside {} (at byte {})", field, pos_));
        }
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return s;
    }

    // Counted from the start of the span the reader was given; decode hands it the bytes after the
    // magic and adds the magic's size back.
    [[nodiscard]] std::size_t pos() const { return pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool printableAscii(std::string_view s) {
    for (const char c : s) {
        // Space (0x20) is refused as well. Bytes from 0x80 up fail whichever way char is signed:
        // as negative values they are below 0x21, otherwise above 0x7E.
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const char* RunRecord::reasonName(Reason reason) noexcept {
    switch (reason) {
    case Reason::tooLarge:
        return "too_large";
    case Reason::truncated:
        return "truncated";
    case Reason::badText:
        return "bad_text";
    case Reason::badMagic:
        return "bad_magic";
    case Reason::unknownVersion:
        return "unknown_version";
    case Reason::badChecksum:
        return "bad_checksum";
    case Reason::badField:
        return "bad_field";
    case Reason::outOfOrder:
        return "out_of_order";
    case Reason::trailingBytes:
        return "trailing_bytes";
    }
    // Reached only by a value that is none of the enumerators. With no default label above, a
    // compiler can warn when a new reason lacks a name.
    return "bad_record";
}

namespace {

// Counts the bytes putVarint would write: 127 takes one, 128 takes two.
std::size_t varintBytes(std::uint64_t value) noexcept {
    std::size_t n = 1;
    for (; value >= 0x80u; value >>= 7) {
        ++n;
    }
    return n;
}

// Ties kMaxInputBytes to kMaxSteps: the largest packed input is 1,728,000 << 2 | 3 = 6,912,003,
// below the 2^28 that four varint bytes can hold. Raising the step limit too far stops the build
// here.
static_assert((std::uint64_t{RunRecord::kMaxSteps} << kKindBits | kKindMask) <
              (std::uint64_t{1} << (7 * RunRecord::kMaxInputBytes)));

} // namespace

std::size_t RunRecord::bytesWithoutInputs() const noexcept {
    // Same fields as encode, with the score, step count and input count at their largest. At 240
    // steps per second, a version 2 record comes to 34 bytes plus the lengths of the game version
    // and the ticket.
    std::size_t n = kMagic.size() + varintBytes(formatVersion) + varintBytes(gameVersion.size()) +
                    gameVersion.size() + varintBytes(stepRate) + 1 + 8 + varintBytes(INT32_MAX) +
                    varintBytes(kMaxSteps) + varintBytes(kMaxInputs) + kChecksumBytes;
    if (formatVersion >= 2) {
        n += varintBytes(ticket.size()) + ticket.size() + varintBytes(kAutoplayedFlag);
    }
    return n;
}

std::size_t RunRecord::inputBytes(std::uint32_t stepsAfterPrevious) noexcept {
    // The kind never changes the size, as it only fills the two low bits: a gap of 31 packs to at
    // most 127 and takes one byte, a gap of 32 starts at 128 and takes two.
    return varintBytes((std::uint64_t{stepsAfterPrevious} << kKindBits) | kKindMask);
}

const char* RunRecord::modeName(Mode mode) noexcept {
    return mode == Mode::shapes ? "shapes" : "colours";
}

std::optional<RunRecord::Mode> RunRecord::modeNamed(std::string_view name) noexcept {
    // Exact match, case included; other names give nullopt.
    if (name == "colours") {
        return Mode::colours;
    }
    if (name == "shapes") {
        return Mode::shapes;
    }
    return std::nullopt;
}

void RunRecord::validate() const {
    if (formatVersion < kOldestFormatVersion || formatVersion > kFormatVersion) {
        fail(Reason::unknownVersion,
             fmt::format("unknown format version {} (this game reads versions {} to {})", formatVersion,
                         kOldestFormatVersion, kFormatVersion));
    }
    // The version 1 layout has no place for these, so encoding would drop them silently.
    if (formatVersion < 2 && (!ticket.empty() || autoplayed)) {
        fail(Reason::badField, "a version 1 record has no ticket and no flags");
    }
    if (ticket.size() > kMaxTicketBytes || (!ticket.empty() && !Base64Url::isAlphabet(ticket))) {
        fail(Reason::badField,
             fmt::format("ticket: up to {} base64url characters expected", kMaxTicketBytes));
    }
    if (gameVersion.empty() || gameVersion.size() > kMaxGameVersionBytes || !printableAscii(gameVersion)) {
        fail(Reason::badField,
             fmt::format("game version: 1 to {} printable ASCII characters expected", kMaxGameVersionBytes));
    }
    if (stepRate == 0) {
        fail(Reason::badField, "step rate: 0 steps per second");
    }
    if (mode != Mode::colours && mode != Mode::shapes) {
        fail(Reason::badField,
             fmt::format("mode: {} is neither colours (0) nor shapes (1)", static_cast<int>(mode)));
    }
    if (score < 0) {
        fail(Reason::badField, fmt::format("score: {} is negative", score));
    }
    if (steps == 0 || steps > kMaxSteps) {
        fail(steps == 0 ? Reason::badField : Reason::tooLarge,
             fmt::format("steps: {} is outside 1..{} (two hours of game time)", steps, kMaxSteps));
    }
    if (inputs.size() > kMaxInputs) {
        fail(Reason::tooLarge, fmt::format("inputs: {} is more than {}", inputs.size(), kMaxInputs));
    }
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& in = inputs[i];
        // Needed before packing too: a kind above 3 would spill into the bits of the step gap.
        if (in.kind != InputKind::press && in.kind != InputKind::key && in.kind != InputKind::end) {
            fail(Reason::badField, fmt::format("input {}: unknown kind {}", i, static_cast<int>(in.kind)));
        }
        // With previous starting at 0, the first input must be at step 1 or later. Two inputs on
        // one step are refused, which also catches a gap of zero read by decode.
        if (in.step <= previous) {
            fail(Reason::outOfOrder,
                 fmt::format("input {} at step {} does not come after step {}", i, in.step, previous));
        }
        if (in.step > steps) {
            fail(Reason::outOfOrder,
                 fmt::format("input {} at step {} is after the run's last step {}", i, in.step, steps));
        }
        // A record may lack an end input, but one that has it stops there: nothing follows, and
        // its step equals the step count.
        if (in.kind == InputKind::end && (i + 1 != inputs.size() || in.step != steps)) {
            fail(Reason::outOfOrder,
                 fmt::format("input {}: the end of the run must be the last input, at the "
                             "last step {}",
                             i, steps));
        }
        previous = in.step;
    }
}

Result<std::vector<std::uint8_t>> RunRecord::encode() const try {
    // The casts and the gap subtraction below rely on this: the score is not negative, the steps
    // rise and the lengths are bounded.
    validate();
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    out.reserve(32 + gameVersion.size() + inputs.size() * 2);
    putVarint(out, formatVersion);
    putVarint(out, static_cast<std::uint32_t>(gameVersion.size()));
    for (const char c : gameVersion) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    putVarint(out, stepRate);
    out.push_back(static_cast<std::uint8_t>(mode));
    putFixed(out, seed, 8);
    putVarint(out, static_cast<std::uint32_t>(score));
    putVarint(out, steps);
    putVarint(out, static_cast<std::uint32_t>(inputs.size()));
    std::uint32_t previous = 0;
    for (const Input& in : inputs) {
        // Deltas are at most kMaxSteps (< 2^30), so the kind fits below them.
        putVarint(out, ((in.step - previous) << kKindBits) | static_cast<std::uint32_t>(in.kind));
        previous = in.step;
    }
    if (formatVersion >= 2) {
        putVarint(out, static_cast<std::uint32_t>(ticket.size()));
        out.insert(out.end(), ticket.begin(), ticket.end());
        putVarint(out, autoplayed ? kAutoplayedFlag : 0u);
    }
    // The checksum is computed before anything is appended, so it covers all bytes so far, the
    // magic included, but not itself.
    putFixed(out, crcOf(out), kChecksumBytes);
    // The limit on the input count is not enough, since an input may take up to four bytes and the
    // header needs room too.
    if (out.size() > kMaxBytes) {
        fail(Reason::tooLarge, fmt::format("the record takes {} bytes, more than {}", out.size(), kMaxBytes));
    }
    return out;
} catch (const CodecFailure& f) {
    return glintway::fail(errorOf(f));
}

Result<RunRecord> RunRecord::decode(std::span<const std::uint8_t> bytes) try {
    if (bytes.size() > kMaxBytes) {
        fail(Reason::tooLarge, fmt::format("the record has {} bytes, more than {}", bytes.size(), kMaxBytes));
    }
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        // Input that stops partway through the magic counts as cut short, other input as foreign:
        // "GW" and empty input are truncated, "GX" is bad magic.
        fail(bytes.size() < kMagic.size() && std::equal(bytes.begin(), bytes.end(), kMagic.begin())
                 ? Reason::truncated
                 : Reason::badMagic,
             "not a run record (it does not start with \"GWRR\")");
    }
    Reader r(bytes.subspan(kMagic.size()));
    RunRecord rec;
    // The version first: a later format may lay out everything after it anew.
    rec.formatVersion = r.varint("the format version");
    if (rec.formatVersion < kOldestFormatVersion || rec.formatVersion > kFormatVersion) {
        fail(Reason::unknownVersion,
             fmt::format("unknown format version {} (this game reads versions {} to {})", rec.formatVersion,
                         kOldestFormatVersion, kFormatVersion));
    }
    const std::uint32_t versionLength = r.varint("the game version's length");
    if (versionLength == 0 || versionLength > kMaxGameVersionBytes) {
        fail(Reason::badField, fmt::format("game version: {} bytes long, expected 1 to {}", versionLength,
                                           kMaxGameVersionBytes));
    }
    rec.gameVersion = r.text("the game version", versionLength);
    rec.stepRate = r.varint("the step rate");
    // Any byte is taken here; validate refuses unknown modes, as it does unknown input kinds and a
    // step count of 0.
    rec.mode = static_cast<Mode>(r.byte("the mode"));
    rec.seed = r.fixed("the seed", 8);
    const std::uint32_t score = r.varint("the score");
    // Checked while still unsigned, because the cast below would turn a larger value negative.
    if (score > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        fail(Reason::badField, fmt::format("score: {} is too large", score));
    }
    rec.score = static_cast<std::int32_t>(score);
    rec.steps = r.varint("the step count");
    if (rec.steps > kMaxSteps) {
        fail(Reason::tooLarge,
             fmt::format("steps: {} is more than {} (two hours of game time)", rec.steps, kMaxSteps));
    }
    const std::uint32_t count = r.varint("the input count");
    // Each input takes a byte at least: a count beyond the bytes left is a lie.
    if (count > bytes.size()) {
        fail(Reason::truncated,
             fmt::format("truncated: {} inputs announced in a record of {} bytes", count, bytes.size()));
    }
    rec.inputs.reserve(count);
    std::uint64_t step = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t packed = r.varint("an input");
        step += packed >> kKindBits;
        // Stops at the first input past the end, which keeps the sum small enough for the 32-bit
        // cast.
        if (step > rec.steps) {
            fail(Reason::outOfOrder,
                 fmt::format("input {} at step {} is after the run's last step {}", i, step, rec.steps));
        }
        rec.inputs.push_back({static_cast<std::uint32_t>(step), static_cast<InputKind>(packed & kKindMask)});
    }
    if (rec.formatVersion >= 2) {
        const std::uint32_t ticketLength = r.varint("the ticket's length");
        if (ticketLength > kMaxTicketBytes) {
            fail(Reason::badField,
                 fmt::format("ticket: {} bytes long, at most {}", ticketLength, kMaxTicketBytes));
        }
        rec.ticket = r.text("the ticket", ticketLength);
        const std::uint32_t flags = r.varint("the flags");
        if ((flags & ~kAutoplayedFlag) != 0) {
            fail(Reason::badField, fmt::format("flags: unknown bits in {:#x}", flags));
        }
        rec.autoplayed = (flags & kAutoplayedFlag) != 0;
    }
    // Taken before the checksum is read, so it marks where the checksummed bytes end.
    const std::size_t checked = kMagic.size() + r.pos();
    const auto stored = static_cast<std::uint32_t>(r.fixed("the checksum", static_cast<int>(kChecksumBytes)));
    if (kMagic.size() + r.pos() != bytes.size()) {
        fail(Reason::trailingBytes,
             fmt::format("{} bytes after the checksum", bytes.size() - kMagic.size() - r.pos()));
    }
    const std::uint32_t actual = crcOf(bytes.first(checked));
    if (stored != actual) {
        fail(Reason::badChecksum,
             fmt::format("bad checksum: the record says {:08x}, its bytes give {:08x}", stored, actual));
    }
    // Last, so that a breach of these rules is reported only for bytes whose checksum matched.
    rec.validate();
    return rec;
} catch (const CodecFailure& f) {
    return glintway::fail(errorOf(f));
}

Result<std::string> RunRecord::toText() const {
    Result<std::vector<std::uint8_t>> bytes = encode();
    if (!bytes) {
        return glintway::fail(bytes.error());
    }
    return Base64Url::encode(*bytes);
}

Result<RunRecord> RunRecord::fromText(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    // Padding is not written, but a pasted text may carry it.
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // The unpadded base64 length of the largest record, rounded up: (65536 * 4 + 2) / 3 = 87382
    // characters. Measured after trimming, so white space and padding do not count, and before
    // decoding, so an oversized text is never expanded.
    if (text.size() > (kMaxBytes * 4 + 2) / 3) {
        return glintway::fail(
            reasonName(Reason::tooLarge),
            fmt::format("the record's text has {} characters, more than a record of {} bytes", text.size(),
                        kMaxBytes));
    }
    Result<std::vector<std::uint8_t>> bytes = Base64Url::decode(text);
    if (!bytes) {
        return glintway::fail(reasonName(Reason::badText), bytes.error().message);
    }
    return decode(*bytes);
}

} // namespace glintway
