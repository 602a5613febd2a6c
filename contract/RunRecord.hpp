#pragma once

#include "contract/Result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glintway {

// One run, from the play command to the game over, as the inputs that reached
// it at their steps: with the seed of its track it is the whole run, so
// replaying it gives the same score on every machine. Records are shared and
// sent to the leaderboard, so the encoding is a contract between versions of
// the game and the server (docs/run-record.md): a new version adds, never
// reinterprets.
class RunRecord {
public:
    enum class Mode : std::uint8_t { colours = 0, shapes = 1 };

    // What reached the run at a step. Presses and keys both turn the runner
    // to its next colour or shape; `end` is the player leaving the run.
    enum class InputKind : std::uint8_t { press = 1, key = 2, end = 3 };

    struct Input {
        // Steps since the run began (the step of the play command is 0).
        std::uint32_t step = 0;
        InputKind kind = InputKind::press;
        friend bool operator==(const Input&, const Input&) = default;
    };

    // Why a record was refused. A failure's code is its reason's name
    // (reasonName) and its message names the field and the values.
    enum class Reason {
        tooLarge,       // more bytes, inputs or steps than any run can have
        truncated,      // ends inside a field
        badText,        // the shared text form is not base64url
        badMagic,       // not a run record
        unknownVersion, // a format version this reader does not know
        badChecksum,    // damaged
        badField,       // a field outside its range
        outOfOrder,     // inputs not in strictly increasing steps, or past the end
        trailingBytes,  // bytes after the checksum
    };
    // A short stable name ("truncated", "bad_checksum", ...).
    [[nodiscard]] static const char* reasonName(Reason reason) noexcept;

    // The version the game writes; every version from the oldest on is
    // read (version 2 added the ticket and the flags).
    static constexpr std::uint32_t kFormatVersion = 2;
    static constexpr std::uint32_t kOldestFormatVersion = 1;
    // A record larger than this is refused unread.
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    // Two hours of game time at the step rate of the game.
    static constexpr std::uint32_t kMaxSteps = 2u * 60u * 60u * 240u;
    static constexpr std::size_t kMaxGameVersionBytes = 32;
    static constexpr std::size_t kMaxTicketBytes = 64;

    std::uint32_t formatVersion = kFormatVersion;
    std::string gameVersion;
    std::uint32_t stepRate = 240;
    Mode mode = Mode::colours;
    std::uint64_t seed = 0;
    std::vector<Input> inputs;
    std::int32_t score = 0;
    // Steps from the play command to the game over.
    std::uint32_t steps = 0;
    // The leaderboard's run ticket the run was played on (base64url, from
    // the server); empty for a run played without one (unranked).
    std::string ticket;
    // The game's own autoplayer played it (a tool's run, never a player's).
    bool autoplayed = false;

    // The binary form; a record that breaks a rule the reader checks is not
    // written, so nothing unreadable ever is.
    [[nodiscard]] Result<std::vector<std::uint8_t>> encode() const;
    [[nodiscard]] static Result<RunRecord> decode(std::span<const std::uint8_t> bytes);

    // The text form for sharing: the binary form in base64url, no padding.
    // Surrounding white space (and pasted padding) is ignored when reading.
    [[nodiscard]] Result<std::string> toText() const;
    [[nodiscard]] static Result<RunRecord> fromText(std::string_view text);

    // Sizes of the binary form, for a recorder that must stay within
    // kMaxBytes: everything but the inputs (with this record's ticket), at
    // the largest any score, step count, input count and flags make it; and
    // one input, this many steps after the one before it (of any kind).
    [[nodiscard]] std::size_t bytesWithoutInputs() const noexcept;
    [[nodiscard]] static std::size_t inputBytes(std::uint32_t stepsAfterPrevious) noexcept;
    // The most one input takes (a distance of up to kMaxSteps).
    static constexpr std::size_t kMaxInputBytes = 4;

    // "colours" and "shapes", as boards, files and the server name them.
    [[nodiscard]] static const char* modeName(Mode mode) noexcept;
    [[nodiscard]] static std::optional<Mode> modeNamed(std::string_view name) noexcept;

    friend bool operator==(const RunRecord&, const RunRecord&) = default;

private:
    // The checks decode makes, for encode to make them too (throws the
    // codec's own failure, which the public calls turn into a Result).
    void validate() const;
};

} // namespace glintway
