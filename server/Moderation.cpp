/*
 * Carries out moderators' commands on the store and returns what happened in words or JSON. A
 * command that changes something checks its argument, then makes one store call that takes a
 * note() with the command, reason and time; for runs and players, changed() turns the answer into
 * a result. Listings and exports read first, then write their audit row in a call of their own,
 * and hand over the data only if that row was written. audit() and line() read those rows back and
 * leave none themselves.
 */
#include "server/Moderation.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "contract/RunRecord.hpp"
#include "server/Crypto.hpp"
#include "server/PlayerName.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <filesystem>
#include <fstream>

namespace glintway::server {

namespace {

using nlohmann::json;

// Milliseconds since the epoch as UTC text, cut to whole seconds: 1999 gives 1970-01-01T00:00:01Z.
// The floor matters because %S can print the fraction of a finer time.
std::string isoTime(std::int64_t ms) {
    const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(t));
}

Failure<Error> badId(const char* what, const std::string& id) {
    return fail("bad_argument", fmt::format("'{}' is no {} id (a lower-case UUID)", id, what));
}

Failure<Error> noSuch(const char* what, const std::string& id) {
    return fail("not_found", fmt::format("no {} {}", what, id));
}

// What the review said of a run: {"why", "line"} as the leaderboard stores it, or
// the words as they are.
std::pair<std::string, std::string> reviewOf(const std::string& review) {
    // With exceptions off, text that does not parse gives a discarded value, which is no object,
    // so it falls through to the plain words below. Valid JSON of another kind, such as a bare
    // number, is kept as words too.
    const json j = json::parse(review, nullptr, false);
    if (j.is_object()) {
        return {j.value("why", ""), j.value("line", "")};
    }
    return {review, ""};
}

// One run as both exports show it. The stored review is split in two here: the reason goes to
// "review", the measured line to "measures", which is empty for a plain-text review.
json runJson(const Store::RunRow& r) {
    const auto [why, measures] = reviewOf(r.review);
    return json{{"run_id", r.run.id},
                {"board", r.run.board},
                {"player_id", r.run.playerId},
                {"name", r.run.playerName},
                {"score", r.run.score},
                {"steps", r.run.steps},
                {"time", isoTime(r.run.acceptedMs)},
                {"status", r.status},
                {"ticket", r.ticket},
                {"review", why},
                {"measures", measures},
                {"record", r.run.record}};
}

// Sorts a store answer into three cases: the call failed, and its error is passed on; it worked
// but found no row for the id, which becomes "not_found"; or it holds the words for what changed.
// Hence the two stars at the end, one for the Result and one for the optional.
template <class T>
Result<std::string> changed(const Result<std::optional<std::string>>& done, const char* what, const T& id) {
    if (!done) {
        return fail(done.error());
    }
    if (!*done) {
        return noSuch(what, id);
    }
    return **done;
}

} // namespace

// The time comes from clock_, not straight from the system, so a test's clock also sets the time
// in the audit rows.
Store::Note Moderation::note(const char* command, const std::string& reason) const {
    return {command, reason,
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch()).count()};
}

// The steps run in order: read the rows, make the folder, write the records, add the audit row. A
// failure on the way returns an error and no lines, but record files already written stay in the
// folder. At most `limit` runs are listed, and the audit row counts those listed, not all that are
// held.
Result<std::vector<std::string>> Moderation::listHeld(const std::string& reason,
                                                      const std::optional<std::string>& recordsDir,
                                                      std::size_t limit) {
    const auto rows = store_.heldRuns(limit);
    if (!rows) {
        return fail(rows.error());
    }
    const auto& held = *rows;
    if (recordsDir) {
        std::error_code ec;
        // A folder that is there already is no error, so the same one can be used again.
        std::filesystem::create_directories(*recordsDir, ec);
        if (ec) {
            return fail("io", fmt::format("cannot make {}: {}", *recordsDir, ec.message()));
        }
    }
    std::vector<std::string> lines;
    for (const auto& r : held) {
        const auto [why, measures] = reviewOf(r.review);
        std::string watch;
        if (recordsDir) {
            // Ids are UUIDs: the file name cannot leave the folder.
            const auto file = (std::filesystem::path(*recordsDir) / (r.run.id + ".run")).string();
            // Truncating lets a later listing replace a run's file, and binary mode keeps the line
            // break a single byte on Windows.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << r.run.record << '\n';
            if (!out) {
                return fail("io", fmt::format("cannot write {}", file));
            }
            watch = fmt::format("glintway --replay {}", file);
        } else {
            // Without a folder there is no file to play yet, so the hint first exports the run.
            // {0} puts the same id in all three places.
            watch = fmt::format("glintway-server admin export-run {0} > {0}.run; glintway --replay {0}.run",
                                r.run.id);
        }
        lines.push_back(
            fmt::format("{} {} player {} \"{}\" score {} steps {} sent {} | held: {} | {} | watch: {}",
                        r.run.id, r.run.board, r.run.playerId, r.run.playerName, r.run.score, r.run.steps,
                        isoTime(r.run.acceptedMs), why, measures, watch));
    }
    // The target is empty because the command concerns no single run or player; line() shows it as
    // "-".
    if (auto written =
            store_.audit("", note("list-held", reason), fmt::format("listed {} held runs", held.size()));
        !written) {
        return fail(written.error());
    }
    return lines;
}

Result<std::string> Moderation::approve(const std::string& runId, const std::string& reason) {
    if (!Identifiers::isId(runId)) {
        return badId("run", runId);
    }
    return changed(store_.approveRun(runId, note("approve", reason)), "run", runId);
}

Result<std::string> Moderation::remove(const std::string& runId, const std::string& reason) {
    if (!Identifiers::isId(runId)) {
        return badId("run", runId);
    }
    return changed(store_.removeRun(runId, note("remove", reason)), "run", runId);
}

Result<std::string> Moderation::ban(const std::string& playerId, const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    // ban() and unban() share this store call; the flag sets the direction, and the command word
    // tells them apart in the audit table.
    return changed(store_.setBanned(playerId, true, note("ban", reason)), "player", playerId);
}

Result<std::string> Moderation::unban(const std::string& playerId, const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    return changed(store_.setBanned(playerId, false, note("unban", reason)), "player", playerId);
}

Result<std::string> Moderation::rename(const std::string& playerId, const std::string& name,
                                       const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    std::string why;
    // check() fills `why` when it refuses. The store is given the name check() returned, not the
    // one typed.
    const auto checked = PlayerName::check(name, &why);
    if (!checked) {
        return fail("bad_argument", fmt::format("the name is refused: {}", why));
    }
    return changed(store_.moderateName(playerId, *checked, note("rename", reason)), "player", playerId);
}

Result<std::string> Moderation::resetBoard(const std::string& board, const std::string& reason) {
    const auto name = BoardName::parse(board);
    if (!name) {
        return fail("bad_argument", fmt::format("'{}' is no board (colours, shapes, daily-YYYY-MM-DD, "
                                                "colours-week-YYYY-Www, shapes-week-YYYY-Www)",
                                                board));
    }
    // Only weekly boards are turned away; the message names the board of the same mode to reset
    // instead.
    if (name->kind() == BoardName::Kind::weekly) {
        // Its entries are its board's runs: they would come back with the next change of them.
        return fail("bad_argument",
                    fmt::format("{} is a week of {}: reset {} (its weeks go with it)", name->text(),
                                RunRecord::modeName(name->mode()), RunRecord::modeName(name->mode())));
    }
    // The store's answer goes back as it is: it is no optional, so there is no "not_found" case as
    // there is for runs and players.
    return store_.resetBoard(name->text(), note("reset-board", reason));
}

Result<std::string> Moderation::erase(const std::string& playerId, const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    return changed(store_.erasePlayer(playerId, note("erase", reason)), "player", playerId);
}

// The random token is dropped once it is hashed. The "revoked:" prefix also makes the stored text
// 8 characters longer than a bare SHA-256 digest of 64 hex digits, so it equals no plain digest.
Result<std::string> Moderation::revokeToken(const std::string& playerId, const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    // The hash of a token nobody was given: no request matches it again.
    const std::string hash = "revoked:" + Crypto::sha256Hex(Crypto::randomToken());
    return changed(store_.replaceToken(playerId, hash, note("revoke-token", reason)), "player", playerId);
}

Result<json> Moderation::exportBoard(const std::string& board, const std::string& reason) {
    const auto name = BoardName::parse(board);
    if (!name) {
        return fail("bad_argument",
                    fmt::format("'{}' is no board (colours, shapes, daily-YYYY-MM-DD)", board));
    }
    const auto boardRuns = store_.boardRuns(name->text());
    if (!boardRuns) {
        return fail(boardRuns.error());
    }
    json runs = json::array();
    for (const auto& r : *boardRuns) {
        runs.push_back(runJson(r));
    }
    // The limit is far above what a board holds, so a single page carries every entry.
    const auto page = store_.top(name->text(), 1'000'000'000, 0);
    if (!page) {
        return fail(page.error());
    }
    json entries = json::array();
    for (const auto& e : page->entries) {
        entries.push_back(json{{"rank", e.rank},
                               {"player_id", e.playerId},
                               {"name", e.name},
                               {"score", e.score},
                               {"run_id", e.runId},
                               {"time", isoTime(e.achievedMs)}});
    }
    // Written after both reads, so the row can give the true counts, and before the return, so no
    // export leaves without its row.
    if (auto written =
            store_.audit(name->text(), note("export-board", reason),
                         fmt::format("exported {} runs and {} entries", runs.size(), entries.size()));
        !written) {
        return fail(written.error());
    }
    return json{{"board", name->text()}, {"entries", entries}, {"runs", runs}};
}

Result<json> Moderation::exportPlayer(const std::string& playerId, const std::string& reason) {
    if (!Identifiers::isId(playerId)) {
        return badId("player", playerId);
    }
    const auto found = store_.playerData(playerId);
    if (!found) {
        return fail(found.error());
    }
    const auto& data = *found;
    // The read worked, but there is no such player. This is kept apart from a store failure, which
    // was returned above.
    if (!data) {
        return noSuch("player", playerId);
    }
    json runs = json::array();
    for (const auto& r : data->runs) {
        runs.push_back(runJson(r));
    }
    json tickets = json::array();
    for (const auto& t : data->tickets) {
        // The seed goes out as text because many JSON readers hold numbers as doubles, which are
        // exact only up to 2^53: 9007199254740993 would come back as 9007199254740992. An unspent
        // ticket has a null "spent_at".
        tickets.push_back(json{{"ticket", t.id},
                               {"board", t.board},
                               {"seed", std::to_string(t.seed)},
                               {"issued_at", isoTime(t.issuedMs)},
                               {"expires_at", isoTime(t.expiresMs)},
                               {"spent_at", t.spentMs ? json(isoTime(*t.spentMs)) : json(nullptr)},
                               {"outcome", t.outcome},
                               {"run_id", t.runId}});
    }
    if (auto written =
            store_.audit(playerId, note("export-player", reason),
                         fmt::format("exported {} runs and {} tickets", runs.size(), tickets.size()));
        !written) {
        return fail(written.error());
    }
    return json{{"player_id", data->player.id},
                {"name", data->player.name},
                {"created", isoTime(data->createdMs)},
                {"banned", data->trust.banned},
                {"removed_runs", data->trust.removedRuns},
                {"runs", runs},
                {"tickets", tickets}};
}

Result<std::string> Moderation::exportRun(const std::string& runId, const std::string& reason) {
    if (!Identifiers::isId(runId)) {
        return badId("run", runId);
    }
    const auto found = store_.run(runId);
    if (!found) {
        return fail(found.error());
    }
    // Checked before the audit call, so asking for an unknown run leaves no export row.
    if (!*found) {
        return noSuch("run", runId);
    }
    if (auto written = store_.audit(runId, note("export-run", reason), "exported its record"); !written) {
        return fail(written.error());
    }
    return (*found)->record;
}

Result<std::vector<Store::AuditEntry>> Moderation::audit(std::size_t limit) {
    return store_.auditLog(limit);
}

// An empty target becomes "-" and an empty reason drops its brackets: "2026-12-24T13:05:42Z
// list-held - -> listed 3 held runs".
std::string Moderation::line(const Store::AuditEntry& e) {
    return fmt::format("{} {} {}{} -> {}", isoTime(e.atMs), e.command, e.target.empty() ? "-" : e.target,
                       e.reason.empty() ? "" : fmt::format(" ({})", e.reason), e.changed);
}

} // namespace glintway::server
