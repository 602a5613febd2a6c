/*
 * Keeps the tickets in one map, from server address to board to ticket, and saves that whole map
 * when a ticket comes, is taken or is voided, so other servers' tickets stay in the file. An
 * arriving ticket gets a deadline on the device's clock, and each later look-up goes through
 * find(), which tests that deadline again. A ticket with too little life left therefore counts as
 * missing to has(), take() and nextToFetch(), though it stays in the map until replaced or pruned.
 * Pauses, failure reasons and arrival times are held in memory only.
 */
#include "services/LeaderboardTickets.hpp"

#include "engine/Log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace glintway {

LeaderboardTickets::LeaderboardTickets(std::string server, LeaderboardFiles& files, Clocks clocks)
    : server_(std::move(server)), files_(files), clocks_(std::move(clocks)) {}

void LeaderboardTickets::restore(LeaderboardFiles::Tickets tickets) {
    all_ = std::move(tickets);
    // What can no longer start a run is no use: gone at the next save.
    const std::int64_t now = clocks_.wallMs();
    for (auto& [server, boards] : all_) {
        std::erase_if(boards, [now](const auto& entry) { return !usable(entry.second, now); });
    }
    // Pruning can leave a server with no boards; such entries are dropped here, as take() does
    // when it removes the last one.
    std::erase_if(all_, [](const auto& entry) { return entry.second.empty(); });
}

bool LeaderboardTickets::usable(const LeaderboardFiles::HeldTicket& held, std::int64_t nowMs) {
    // A server that gives too short a life for the longest run: half of it.
    const double longest = kLongestRunSeconds + kSendMarginSeconds;
    // With a longest run of 7,200 s, longest is 7,260 s: a ticket given 86,400 s needs 7,260 s
    // left, while one given 3,600 s needs 1,800 s.
    const double needed = held.ticket.lifetimeSeconds > longest ? longest : held.ticket.lifetimeSeconds / 2.0;
    return static_cast<double>(held.expiresLocalMs - nowMs) >= needed * 1000.0;
}

// The pointer leads into all_, so it must not be kept across a change to the map.
const LeaderboardFiles::HeldTicket* LeaderboardTickets::find(const std::string& board) const {
    const auto server = all_.find(server_);
    if (server == all_.end()) {
        return nullptr;
    }
    const auto it = server->second.find(board);
    return it != server->second.end() && usable(it->second, clocks_.wallMs()) ? &it->second : nullptr;
}

void LeaderboardTickets::save() {
    (void)files_.saveTickets(all_);
}

// --- What is fetched ---------------------------------------------------------------------

void LeaderboardTickets::want(std::vector<std::string> boards) {
    if (boards != wanted_) {
        wanted_ = std::move(boards);
    }
}

std::optional<std::string> LeaderboardTickets::nextToFetch(double now) const {
    for (const std::string& board : wanted_) {
        const auto paused = pausedUntil_.find(board);
        // Boards are tried in the order of wanted_, so the earlier ones come first. A board
        // refused at 1,000 s is skipped until 1,600 s and offered again from exactly then.
        if (find(board) == nullptr && (paused == pausedUntil_.end() || paused->second <= now)) {
            return board;
        }
    }
    return std::nullopt;
}

void LeaderboardTickets::fetched(LeaderboardTicket ticket) {
    LeaderboardFiles::HeldTicket held;
    // The lifetime is read before the ticket is moved into held; for the same reason the board is
    // then read from held.
    held.expiresLocalMs =
        clocks_.wallMs() + static_cast<std::int64_t>(std::llround(ticket.lifetimeSeconds * 1000.0));
    held.ticket = std::move(ticket);
    const std::string board = held.ticket.board;
    received_[held.ticket.id] = clocks_.steadySeconds();
    failures_.erase(board);
    pausedUntil_.erase(board);
    engine::log(fmt::format("Leaderboard: a run ticket for {} is in hand (it expires at {})", board,
                            held.ticket.expiresAt));
    all_[server_][board] = std::move(held);
    save();
}

void LeaderboardTickets::refused(const std::string& board, const std::string& reason, double now) {
    failures_[board] = reason;
    pausedUntil_[board] = now + kRefusedPauseSeconds;
    engine::logWarning(
        fmt::format("Leaderboard: no run ticket for {} ({}): its runs are unranked for now", board, reason));
}

// Sets no pause, unlike refused(): nextToFetch() goes on offering these boards, and the caller
// decides when to try again.
void LeaderboardTickets::failedWanted(const std::string& reason) {
    for (const std::string& board : wanted_) {
        if (find(board) == nullptr) {
            failures_[board] = reason;
        }
    }
}

void LeaderboardTickets::forgetAll() {
    if (all_.erase(server_) > 0) {
        save();
    }
    // Failure reasons and pauses stay, since they belong to boards and not to the player's
    // tickets.
    received_.clear();
}

// --- What is played ------------------------------------------------------------------------

bool LeaderboardTickets::has(const std::string& board) const {
    return find(board) != nullptr;
}

std::optional<LeaderboardTicket> LeaderboardTickets::take(const std::string& board) {
    if (find(board) == nullptr) {
        return std::nullopt;
    }
    auto& boards = all_[server_];
    // find() has just proved the entry exists, so at() cannot throw. The ticket is moved out
    // before the erase destroys its entry; its id stays in received_, so receivedAt() still
    // answers for it once the run is over.
    LeaderboardTicket ticket = std::move(boards.at(board).ticket);
    boards.erase(board);
    if (boards.empty()) {
        all_.erase(server_);
    }
    save();
    return ticket;
}

std::optional<double> LeaderboardTickets::receivedAt(const std::string& ticketId) const {
    const auto it = received_.find(ticketId);
    return it != received_.end() ? std::optional<double>(it->second) : std::nullopt;
}

std::string LeaderboardTickets::failure(const std::string& board) const {
    const auto it = failures_.find(board);
    return it != failures_.end() ? it->second : std::string();
}

} // namespace glintway
