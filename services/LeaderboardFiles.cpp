#include "services/LeaderboardFiles.hpp"

#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "engine/SafeFile.hpp"
#include "services/LeaderboardAnswers.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

namespace glintway {

namespace {

using nlohmann::json;

std::string textOf(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The file's JSON object of our version, or nothing.
std::optional<json> documentOf(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    const auto version = j.find("version");
    if (version == j.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != LeaderboardFiles::kVersion) {
        return std::nullopt;
    }
    return j;
}

bool usable(const LeaderboardPlayer& p) {
    return Identifiers::isId(p.id) && LeaderboardAnswers::isToken(p.token);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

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
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void LeaderboardFiles::setAside(const std::string& file, const std::string& why, Contents& out) const {
    // The time in the name says when; a clash (two in one second) gets a number.
    std::string stamp = utcText(std::chrono::system_clock::now());
    std::erase(stamp, '-');
    std::erase(stamp, ':');
    std::string target = file + ".damaged-" + stamp;
    for (int n = 2; exists(target) && n < 100; ++n) {
        target = fmt::format("{}.damaged-{}-{}", file, stamp, n);
    }
    // rename() moves a link or a pipe itself, never what it points to.
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        out.setAside.push_back({file, {}, why});
        return;
    }
    out.setAside.push_back({file, target, why});
}

std::optional<std::string> LeaderboardFiles::read(const char* name, std::size_t limit, Contents& out) const {
    const std::string file = path(name);
    Result<std::string> text = engine::SafeFile::read(file, limit);
    if (!text) {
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
                for (const json& r : *runs) {
                    if (!r.is_object()) {
                        continue;
                    }
                    QueuedRun q{textOf(r, "server"), textOf(r, "board"), textOf(r, "record")};
                    if (!q.server.empty() && BoardName::parse(q.board) &&
                        LeaderboardAnswers::isRecordText(q.record)) {
                        out.outbox.runs.push_back(std::move(q));
                    }
                }
            }
            if (const auto sent = doc->find("sent"); sent != doc->end() && sent->is_object()) {
                for (const auto& [server, boards] : sent->items()) {
                    if (!boards.is_object()) {
                        continue;
                    }
                    for (const auto& [board, digest] : boards.items()) {
                        if (digest.is_string()) {
                            out.outbox.sent[server][board] = digest.get<std::string>();
                        }
                    }
                }
            }
        } else {
            setAside(path(kOutboxFile), "it is not an outbox of this game", out);
        }
    }

    if (const auto text = read(kReplacedFile, kMaxReplacedBytes, out)) {
        if (const auto doc = documentOf(*text)) {
            if (const auto players = doc->find("players"); players != doc->end() && players->is_array()) {
                for (const json& p : *players) {
                    if (p.is_object()) {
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
    json servers = json::object();
    for (const auto& [server, p] : players) {
        servers[server] = {{"player_id", p.id}, {"token", p.token}, {"name", p.name}};
    }
    return dump({{"version", kVersion}, {"servers", servers}});
}

std::string LeaderboardFiles::encodeOutbox(const Outbox& outbox) {
    json runs = json::array();
    for (const QueuedRun& q : outbox.runs) {
        runs.push_back({{"server", q.server}, {"board", q.board}, {"record", q.record}});
    }
    json sent = json::object();
    for (const auto& [server, boards] : outbox.sent) {
        sent[server] = boards;
    }
    return dump({{"version", kVersion}, {"runs", runs}, {"sent", sent}});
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

// The token is the player's key: every file is the player's alone.
std::uint64_t LeaderboardFiles::savePlayers(std::map<std::string, LeaderboardPlayer> players) {
    if (folder_.empty()) {
        return 0;
    }
    return writer_.put(
        path(kPlayerFile), [players = std::move(players)] { return encodePlayers(players); }, 0600);
}

std::uint64_t LeaderboardFiles::saveOutbox(Outbox outbox) {
    if (folder_.empty()) {
        return 0;
    }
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

bool LeaderboardFiles::saved(std::uint64_t number) const {
    return number == 0 || writer_.done() >= number;
}

} // namespace glintway
