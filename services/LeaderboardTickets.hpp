#pragma once

#include "contract/RunRecord.hpp"
#include "services/LeaderboardFiles.hpp"
#include "services/LeaderboardTicket.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glintway {

// The run tickets the client keeps ahead: one for each board the player may
// play next (the game says which), fetched before Play so that a ranked run
// never waits on the network. A ticket is good for one run: the game takes
// it when the run starts. Those not played yet are kept in tickets.json, so
// a restart does not fetch new ones (the server lets a player hold only a
// few a board: a new one spends the oldest).
//
// A ticket lives for the time the server gave it, counted on the device's
// clock from when it came (the device's clock may be set wrong). A run is
// started on one only while enough of that life is left for the longest run
// to end and be sent: the longest run and a minute, or half its life when
// the server gives less than that.
//
// The fetching itself is the outbox's (one write at a time, after the
// player is made, with its pauses): it asks nextToFetch() and tells what
// came of it.
class LeaderboardTickets {
public:
    struct Clocks {
        // The device's clock, ms since 1970 (the tickets' life).
        std::function<std::int64_t()> wallMs;
        // A monotonic clock in seconds (how long ago a ticket came).
        std::function<double()> steadySeconds;
    };

    static constexpr double kLongestRunSeconds =
        static_cast<double>(RunRecord::kMaxSteps) / 240.0; // two hours of game time
    static constexpr double kSendMarginSeconds = 60.0;
    // A board the server would not hand a ticket for (a daily board not open
    // yet, a server from before tickets) is asked again after this long.
    static constexpr double kRefusedPauseSeconds = 600.0;

    LeaderboardTickets(std::string server, LeaderboardFiles& files, Clocks clocks);
    LeaderboardTickets(const LeaderboardTickets&) = delete;
    LeaderboardTickets& operator=(const LeaderboardTickets&) = delete;

    // What tickets.json held at the start (every server's, kept as they are).
    void restore(LeaderboardFiles::Tickets tickets);

    // The boards to keep a ticket ahead for; replaces the ones before (an
    // empty list fetches nothing more, and keeps what is held).
    void want(std::vector<std::string> boards);
    [[nodiscard]] const std::vector<std::string>& wanted() const { return wanted_; }
    // The next board to fetch a ticket for at `now` (the outbox's clock).
    [[nodiscard]] std::optional<std::string> nextToFetch(double now) const;
    // A ticket came for its board.
    void fetched(LeaderboardTicket ticket);
    // The server would not give one: asked again after kRefusedPauseSeconds.
    void refused(const std::string& board, const std::string& reason, double now);
    // No answer (or not the server's) while tickets were wanted: noted for
    // every wanted board without one, for whoever waits for one.
    void failedWanted(const std::string& reason);
    // Every ticket of this server's player is void (a new player was made).
    void forgetAll();

    // A ticket a run may start on now.
    [[nodiscard]] bool has(const std::string& board) const;
    // Takes it for a run: it is the run's from now on.
    [[nodiscard]] std::optional<LeaderboardTicket> take(const std::string& board);
    // Seconds of the monotonic clock at which a ticket taken in this session
    // came; nothing for one of an earlier session or never fetched here.
    [[nodiscard]] std::optional<double> receivedAt(const std::string& ticketId) const;
    // Why the last fetch for `board` brought no ticket; empty after one did.
    [[nodiscard]] std::string failure(const std::string& board) const;

    // Whether a run may still start on `held` at `nowMs` (the device's clock).
    [[nodiscard]] static bool usable(const LeaderboardFiles::HeldTicket& held, std::int64_t nowMs);

private:
    [[nodiscard]] const LeaderboardFiles::HeldTicket* find(const std::string& board) const;
    void save();

    std::string server_;
    LeaderboardFiles& files_;
    Clocks clocks_;
    // Every server's tickets, as in the file.
    LeaderboardFiles::Tickets all_;
    std::vector<std::string> wanted_;
    std::map<std::string, double> pausedUntil_;
    std::map<std::string, std::string> failures_;
    // Tickets that came in this session, by id: when (monotonic seconds).
    std::map<std::string, double> received_;
};

} // namespace glintway
