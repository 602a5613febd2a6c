/*
 * Loads the leaderboard's JSON files into plain structs and turns such structs back into JSON
 * text. load() takes each file along one path: read() for the text, documentOf() for the object
 * and its version, then checks entry by entry, so that one bad entry is dropped and the rest kept.
 * A file that fails as a whole goes to setAside(), which renames it and notes it in the Contents
 * being built. On the way out, each save method moves its argument into a closure around the
 * matching encode method, queues it with writer_ and returns a number that saved() understands. An
 * empty folder_ turns loading and saving into no-ops.
 */
#include "services/LeaderboardFiles.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "engine/SafeFile.hpp"
#include "services/LeaderboardAnswers.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

namespace glintway {

namespace {

using nlohmann::json;

// A missing key and a value of another type both give an empty string, so the caller cannot tell
// them apart. The is_string() test has to come first: get<std::string>() throws on a number or an
// object.
std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Compact output, with non-ASCII characters left as they are. The replace handler writes U+FFFD
// for bytes that are not valid UTF-8; the default one would throw, and one odd name would cost the
// whole file.
std::string dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The file's JSON object of our version, or nothing.
std::optional<json> documentOf(const std::string& text) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const auto version = j.find("version");
    // The type is tested before get(), which would throw on a text. A version of "1" or 1.0 is
    // turned down just like 2: only the integer kVersion passes.
    if (version == j.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != LeaderboardFiles::kVersion) {
        return std::nullopt;
    }
    return j;
}

// The name is not part of the test: a player without one is kept, with an empty name.
bool usable(const LeaderboardPlayer& p) {
    return Identifiers::isId(p.id) && LeaderboardAnswers::isToken(p.token);
}

// {SERVER: {BOARD: DIGEST}} under `key`, the entries that are texts.
void digestsOf(const json& doc, const char* key,
               std::map<std::string, std::map<std::string, std::string>>& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) {
        return;
    }
    // `out` is touched only when a text is found, so a server with no usable digest leaves no
    // empty map behind.
    for (const auto& [server, boards] : it->items()) {
        if (!boards.is_object()) {
            continue;
        }
        for (const auto& [board, digest] : boards.items()) {
            if (digest.is_string()) {
                out[server][board] = digest.get<std::string>();
            }
        }
    }
}

// A board a run can be played for (a week's board takes none of its own).
bool takesRuns(const std::string& board) {
    // A name that does not parse counts as taking no runs, so its entry in a file is dropped.
    const auto name = BoardName::parse(board);
    return name && name->kind() != BoardName::Kind::weekly;
}

// A ticket of the file, if it is one a run could be played on.
std::optional<LeaderboardFiles::HeldTicket> heldTicketOf(const std::string& board, const json& t) {
    if (!t.is_object() || !takesRuns(board)) {
        return std::nullopt;
    }
    LeaderboardFiles::HeldTicket h;
    h.ticket.id = textOf(t, "ticket");
    h.ticket.board = board;
    h.ticket.issuedAt = textOf(t, "issued_at");
    h.ticket.expiresAt = textOf(t, "expires_at");
    const std::string seed = textOf(t, "seed");
    // from_chars() skips no blanks and stops at the first character that is no digit. "12x" gives
    // 12 with `end` at the x, which the comparison of `end` below refuses; an empty seed is
    // refused too.
    const auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), h.ticket.seed);
    const auto lifetime = t.find("lifetime");
    const auto expires = t.find("expires_local");
    if (!LeaderboardAnswers::isTicket(h.ticket.id) || seed.empty() || ec != std::errc() ||
        end != seed.data() + seed.size() || lifetime == t.end() || !lifetime->is_number() ||
        expires == t.end() || !expires->is_number_integer()) {
        return std::nullopt;
    }
    // Read only after the check above, which has shown that both fields are there and are numbers.
    // The two UTC texts are taken as they come, even empty.
    h.ticket.lifetimeSeconds = lifetime->get<double>();
    h.expiresLocalMs = expires->get<std::int64_t>();
    return h;
}

// lstat() looks at a link itself, so a link to nothing still counts as there. An error other than
// ENOENT counts as there too: a name that could not be checked is not taken as free.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

// Joining an empty path with kFolder would give the relative folder "leaderboard", so the empty
// case stays empty; the other methods test for that.
LeaderboardFiles::LeaderboardFiles(const std::string& dataFolder, LeaderboardFileWriter::Write write)
    : folder_(dataFolder.empty() ? std::string() : (std::filesystem::path(dataFolder) / kFolder).string()),
      writer_(std::move(write)) {}

std::string LeaderboardFiles::path(const char* name) const {
    return (std::filesystem::path(folder_) / name).string();
}

std::string LeaderboardFiles::utcText(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // A date with a four-digit year takes 20 characters and the closing zero.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void LeaderboardFiles::setAside(const std::string& file, const std::string& why, Contents& out) const {
    // The time in the name says when; a clash (two in one second) gets a number.
    std::string stamp = utcText(std::chrono::system_clock::now());
    // "2026-12-24T13:05:42Z" becomes "20261224T130542Z", so player.json moves to
    // player.json.damaged-20261224T130542Z. A second one in that second ends in -2.
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    std::string target = file + ".damaged-" + stamp;
    for (int n = 2; exists(target) && n < 100; ++n) {
        target = fmt::format("{}.damaged-{}-{}", file, stamp, n);
    }
    // rename() moves a link or a pipe itself, never what it points to.
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        // The file stays where it is. The empty movedTo tells the caller so, and loading goes on
        // without its contents.
        out.setAside.push_back({file, {}, why});
        return;
    }
    out.setAside.push_back({file, target, why});
}

std::optional<std::string> LeaderboardFiles::read(const char* name, std::size_t limit, Contents& out) const {
    const std::string file = path(name);
    Result<std::string> text = engine::SafeFile::read(file, limit);
    if (!text) {
        // A missing file is normal on a first start, so it is neither moved nor reported. Any
        // other error, such as a file over `limit`, sets it aside with the reader's message as the
        // reason.
        if (text.error().code != "not_found") {
            setAside(file, text.error().message, out);
        }
        return std::nullopt;
    }
    return std::move(text).value();
}

LeaderboardFiles::Contents LeaderboardFiles::load() {
    Contents out;
    if (folder_.empty()) {
        return out;
    }
    out.temporariesRemoved = engine::SafeFile::removeTemporaries(folder_);

    if (const auto text = read(kPlayerFile, kMaxPlayerBytes, out)) {
        if (const auto doc = documentOf(*text)) {
            // Only a document that documentOf() refuses is set aside. One of the right version
            // without a "servers" object is read as having no players and stays in place.
            if (const auto servers = doc->find("servers"); servers != doc->end() && servers->is_object()) {
                for (const auto& [server, p] : servers->items()) {
                    if (!p.is_object()) {
                        continue;
                    }
                    LeaderboardPlayer player{textOf(p, "player_id"), textOf(p, "token"), textOf(p, "name")};
                    if (usable(player)) {
                        out.players[server] = std::move(player);
                    }
                }
            }
        } else {
            setAside(path(kPlayerFile), "it is not a player file of this game", out);
        }
    }

    if (const auto text = read(kOutboxFile, kMaxOutboxBytes, out)) {
        if (const auto doc = documentOf(*text)) {
            if (const auto runs = doc->find("runs"); runs != doc->end() && runs->is_array()) {
                // The order of the array is kept, and with it the order in which the runs are
                // tried.
                for (const json& r : *runs) {
                    if (!r.is_object()) {
                        continue;
                    }
                    QueuedRun q{textOf(r, "server"), textOf(r, "board"), textOf(r, "record")};
                    if (!q.server.empty() && takesRuns(q.board) &&
                        LeaderboardAnswers::isRecordText(q.record)) {
                        out.outbox.runs.push_back(std::move(q));
                    }
                }
            }
            // The digests are not checked for form: they are only compared with others, so an odd
            // one simply matches nothing.
            digestsOf(*doc, "sent", out.outbox.sent);
            digestsOf(*doc, "held", out.outbox.held);
            if (const auto refused = doc->find("refused"); refused != doc->end() && refused->is_object()) {
                for (const auto& [server, boards] : refused->items()) {
                    if (!boards.is_object()) {
                        continue;
                    }
                    for (const auto& [board, list] : boards.items()) {
                        if (!list.is_array()) {
                            continue;
                        }
                        for (const json& r : list) {
                            if (r.is_object()) {
                                // The list keeps the file's order, newest last; LeaderboardOutbox
                                // relies on that when it drops the oldest from the front.
                                out.outbox.refused[server][board].push_back(
                                    {textOf(r, "digest"), textOf(r, "reason")});
                            }
                        }
                    }
                }
            }
        } else {
            setAside(path(kOutboxFile), "it is not an outbox of this game", out);
        }
    }

    if (const auto text = read(kTicketsFile, kMaxTicketsBytes, out)) {
        if (const auto doc = documentOf(*text)) {
            if (const auto servers = doc->find("servers"); servers != doc->end() && servers->is_object()) {
                for (const auto& [server, boards] : servers->items()) {
                    if (!boards.is_object()) {
                        continue;
                    }
                    for (const auto& [board, t] : boards.items()) {
                        // Expiry is not judged here: a ticket already past its time is loaded like
                        // the others.
                        if (auto held = heldTicketOf(board, t)) {
                            out.tickets[server][board] = std::move(*held);
                        }
                    }
                }
            }
        } else {
            setAside(path(kTicketsFile), "it is not a list of tickets of this game", out);
        }
    }

    if (const auto text = read(kReplacedFile, kMaxReplacedBytes, out)) {
        if (const auto doc = documentOf(*text)) {
            if (const auto players = doc->find("players"); players != doc->end() && players->is_array()) {
                for (const json& p : *players) {
                    if (p.is_object()) {
                        // Not put through usable(): these entries are kept for an operator, so one
                        // with an odd id or token stays in the list rather than vanishing at the
                        // next save.
                        out.replaced.push_back(
                            {textOf(p, "server"),
                             {textOf(p, "player_id"), textOf(p, "token"), textOf(p, "name")},
                             textOf(p, "replaced_at")});
                    }
                }
            }
        } else {
            setAside(path(kReplacedFile), "it is not a list of players of this game", out);
        }
    }
    return out;
}

std::string LeaderboardFiles::encodePlayers(const std::map<std::string, LeaderboardPlayer>& players) {
    // Starting from json::object() makes an empty map come out as {} and not as null.
    json servers = json::object();
    for (const auto& [server, p] : players) {
        servers[server] = {{"player_id", p.id}, {"token", p.token}, {"name", p.name}};
    }
    return dump({{"version", kVersion}, {"servers", servers}});
}

std::string LeaderboardFiles::encodeOutbox(const Outbox& outbox) {
    json runs = json::array();
    for (const QueuedRun& q : outbox.runs) {
        // A braced list of pairs that each begin with a text becomes a JSON object, so each run is
        // one object in the array.
        runs.push_back({{"server", q.server}, {"board", q.board}, {"record", q.record}});
    }
    json sent = json::object();
    for (const auto& [server, boards] : outbox.sent) {
        sent[server] = boards;
    }
    json held = json::object();
    for (const auto& [server, boards] : outbox.held) {
        held[server] = boards;
    }
    json refused = json::object();
    for (const auto& [server, boards] : outbox.refused) {
        json b = json::object();
        for (const auto& [board, list] : boards) {
            json l = json::array();
            for (const Refused& r : list) {
                l.push_back({{"digest", r.digest}, {"reason", r.reason}});
            }
            b[board] = l;
        }
        refused[server] = b;
    }
    return dump(
        {{"version", kVersion}, {"runs", runs}, {"sent", sent}, {"held", held}, {"refused", refused}});
}

std::string LeaderboardFiles::encodeReplaced(const std::vector<Replaced>& replaced) {
    json players = json::array();
    for (const Replaced& r : replaced) {
        players.push_back({{"server", r.server},
                           {"player_id", r.player.id},
                           {"token", r.player.token},
                           {"name", r.player.name},
                           {"replaced_at", r.replacedAt}});
    }
    return dump({{"version", kVersion}, {"players", players}});
}

// A server with no boards left is written as {} and leaves no entry when load() reads it back.
std::string LeaderboardFiles::encodeTickets(const Tickets& tickets) {
    json servers = json::object();
    for (const auto& [server, boards] : tickets) {
        json b = json::object();
        for (const auto& [board, h] : boards) {
            b[board] = {{"ticket", h.ticket.id},
                        {"seed", std::to_string(h.ticket.seed)},
                        {"issued_at", h.ticket.issuedAt},
                        {"expires_at", h.ticket.expiresAt},
                        {"lifetime", h.ticket.lifetimeSeconds},
                        {"expires_local", h.expiresLocalMs}};
        }
        servers[server] = b;
    }
    return dump({{"version", kVersion}, {"servers", servers}});
}

// The token is the player's key: every file is the player's alone.
std::uint64_t LeaderboardFiles::savePlayers(std::map<std::string, LeaderboardPlayer> players) {
    if (folder_.empty()) {
        return 0;
    }
    // The closure owns the map, so the caller can go on changing its own while the write waits.
    return writer_.put(
        path(kPlayerFile), [players = std::move(players)] { return encodePlayers(players); }, 0600);
}

std::uint64_t LeaderboardFiles::saveOutbox(Outbox outbox) {
    if (folder_.empty()) {
        return 0;
    }
    // The file is replaced as a whole, so `outbox` has to hold every server's runs and digests,
    // not just what changed.
    return writer_.put(
        path(kOutboxFile), [outbox = std::move(outbox)] { return encodeOutbox(outbox); }, 0600);
}

std::uint64_t LeaderboardFiles::saveReplaced(std::vector<Replaced> replaced) {
    if (folder_.empty()) {
        return 0;
    }
    return writer_.put(
        path(kReplacedFile), [replaced = std::move(replaced)] { return encodeReplaced(replaced); }, 0600);
}

std::uint64_t LeaderboardFiles::saveTickets(Tickets tickets) {
    if (folder_.empty()) {
        return 0;
    }
    return writer_.put(
        path(kTicketsFile), [tickets = std::move(tickets)] { return encodeTickets(tickets); }, 0600);
}

bool LeaderboardFiles::saved(std::uint64_t number) const {
    // 0 is what the save methods return without a folder, so there is nothing to wait for.
    // Otherwise numbers are compared by order: with done() at 5, writes 3 and 5 have ended and 6
    // has not.
    return number == 0 || writer_.done() >= number;
}

} // namespace glintway
