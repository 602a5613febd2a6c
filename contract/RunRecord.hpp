#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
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

    // Why a record was refused; the message names the field and the values.
    class Error : public std::runtime_error {
    public:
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
        Error(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
        [[nodiscard]] Reason reason() const noexcept { return reason_; }
        // A short stable name ("truncated", "bad_checksum", ...).
        [[nodiscard]] static const char* name(Reason reason) noexcept;

    private:
        Reason reason_;
    };

    static constexpr std::uint32_t kFormatVersion = 1;
    // A record larger than this is refused unread.
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    // Two hours of game time at the step rate of the game.
    static constexpr std::uint32_t kMaxSteps = 2u * 60u * 60u * 240u;
    static constexpr std::size_t kMaxGameVersionBytes = 32;

    std::uint32_t formatVersion = kFormatVersion;
    std::string gameVersion;
    std::uint32_t stepRate = 240;
    Mode mode = Mode::colours;
    std::uint64_t seed = 0;
    std::vector<Input> inputs;
    std::int32_t score = 0;
    // Steps from the play command to the game over.
    std::uint32_t steps = 0;

    // The binary form (throws Error when this record breaks a rule the reader
    // checks, so nothing unreadable is ever written).
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    [[nodiscard]] static RunRecord decode(std::span<const std::uint8_t> bytes);

    // The text form for sharing: the binary form in base64url, no padding.
    // Surrounding white space is ignored when reading.
    [[nodiscard]] std::string toText() const;
    [[nodiscard]] static RunRecord fromText(std::string_view text);

    // The version of this build of the game.
    [[nodiscard]] static std::string currentGameVersion();

    friend bool operator==(const RunRecord&, const RunRecord&) = default;

private:
    // The checks decode makes, for encode to make them too.
    void validate() const;
};

} // namespace glintway
