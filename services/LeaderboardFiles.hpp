#pragma once

#include "services/LeaderboardFileWriter.hpp"
#include "services/LeaderboardPlayer.hpp"
#include "services/LeaderboardTicket.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The leaderboard's files in the data folder's "leaderboard/", all JSON,
// readable by the player alone (0600):
//  - player.json: the player of each server, {"version": 1, "servers":
//    {URL: {"player_id", "token", "name"}}};
//  - outbox.json: the runs waiting to be sent and, by server and board, the
//    digest of the record last sent, of the last one held for review and of
//    the last few refused with their reasons, {"version": 1, "runs":
//    [{"server", "board", "record"}], "sent": {URL: {BOARD: DIGEST}},
//    "held": {URL: {BOARD: DIGEST}}, "refused": {URL: {BOARD: [{"digest",
//    "reason"}]}}};
//  - tickets.json: the run tickets fetched ahead and not played yet, by
//    server and board, {"version": 1, "servers": {URL: {BOARD: {"ticket",
//    "seed", "issued_at", "expires_at", "lifetime", "expires_local"}}}}
//    (expires_local: when the device's clock says it expires, in ms since
//    1970);
//  - replaced-players.json: players a server no longer knew, kept so an
//    operator can merge them, {"version": 1, "players": [{"server",
//    "player_id", "token", "name", "replaced_at"}]}.
//
// They are read once, at the start, through SafeFile: regular files only
// (no link, pipe or device is opened, so nothing can hang the start), up to
// a limit each (below). A file that cannot be read or is not what it should
// be is moved aside as "<name>.damaged-<UTC time>" and the start goes on as
// without it; what was moved is told to the caller. Writes go through the
// file writer, on its thread.
class LeaderboardFiles {
public:
    static constexpr const char* kFolder = "leaderboard";
    static constexpr const char* kPlayerFile = "player.json";
    static constexpr const char* kOutboxFile = "outbox.json";
    static constexpr const char* kReplacedFile = "replaced-players.json";
    static constexpr const char* kTicketsFile = "tickets.json";
    static constexpr int kVersion = 1;
    // A player is about 150 bytes: a thousand servers' worth.
    static constexpr std::size_t kMaxPlayerBytes = 256 * 1024;
    // A run waiting is its record's text (a few KiB; 96 KiB for a two-hour
    // run): a hundred of the longest, and far more of the usual.
    static constexpr std::size_t kMaxOutboxBytes = 10 * 1024 * 1024;
    static constexpr std::size_t kMaxReplacedBytes = 1024 * 1024;
    // A ticket is about 250 bytes: a thousand servers' three boards.
    static constexpr std::size_t kMaxTicketsBytes = 1024 * 1024;

    struct QueuedRun {
        std::string server;
        std::string board;
        std::string record;
    };
    struct Refused {
        std::string digest;
        std::string reason;
        friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct Outbox {
        std::vector<QueuedRun> runs;
        // By server, by board: the digest of the record last sent or queued,
        // of the last one the server held for review, and of the last ones
        // it refused (with their reasons, the newest last).
        std::map<std::string, std::map<std::string, std::string>> sent;
        std::map<std::string, std::map<std::string, std::string>> held;
        std::map<std::string, std::map<std::string, std::vector<Refused>>> refused;
    };
    struct HeldTicket {
        LeaderboardTicket ticket;
        // When it expires by the device's clock (ms since 1970).
        std::int64_t expiresLocalMs = 0;
        friend bool operator==(const HeldTicket&, const HeldTicket&) = default;
    };
    // By server, by board.
    using Tickets = std::map<std::string, std::map<std::string, HeldTicket>>;
    struct Replaced {
        std::string server;
        LeaderboardPlayer player;
        std::string replacedAt; // UTC, ISO 8601
    };
    struct SetAside {
        std::string file;    // its path
        std::string movedTo; // where it went; empty when it could not be moved
        std::string why;
    };
    struct Contents {
        std::map<std::string, LeaderboardPlayer> players;
        Outbox outbox;
        std::vector<Replaced> replaced;
        Tickets tickets;
        std::vector<SetAside> setAside;
        // Temporaries of killed writes removed.
        std::size_t temporariesRemoved = 0;
    };

    // `dataFolder` empty: nothing is read or written (memory only).
    explicit LeaderboardFiles(const std::string& dataFolder, LeaderboardFileWriter::Write write = {});

    [[nodiscard]] bool onDisk() const { return !folder_.empty(); }
    [[nodiscard]] std::string path(const char* name) const;

    // Reads the four files (setting aside what cannot be used).
    [[nodiscard]] Contents load();

    // Queue a write of a whole file; its number for saved(). Nothing is
    // written without a folder (number 0).
    std::uint64_t savePlayers(std::map<std::string, LeaderboardPlayer> players);
    std::uint64_t saveOutbox(Outbox outbox);
    std::uint64_t saveReplaced(std::vector<Replaced> replaced);
    std::uint64_t saveTickets(Tickets tickets);
    // Whether the write numbered `number` has ended (written or failed).
    [[nodiscard]] bool saved(std::uint64_t number) const;
    [[nodiscard]] std::vector<Error> takeFailures() { return writer_.takeFailures(); }
    // Blocks until everything queued is written (the end of a session, tests).
    void waitUntilWritten() { writer_.wait(); }

    // The files' text, as written.
    [[nodiscard]] static std::string encodePlayers(const std::map<std::string, LeaderboardPlayer>& players);
    [[nodiscard]] static std::string encodeOutbox(const Outbox& outbox);
    [[nodiscard]] static std::string encodeReplaced(const std::vector<Replaced>& replaced);
    [[nodiscard]] static std::string encodeTickets(const Tickets& tickets);
    // "2026-12-24T13:05:42Z".
    [[nodiscard]] static std::string utcText(std::chrono::system_clock::time_point t);

private:
    // The file's text, or nothing (missing; or set aside, noted in `out`).
    [[nodiscard]] std::optional<std::string> read(const char* name, std::size_t limit, Contents& out) const;
    void setAside(const std::string& file, const std::string& why, Contents& out) const;

    std::string folder_;
    LeaderboardFileWriter writer_;
};

} // namespace glintway
