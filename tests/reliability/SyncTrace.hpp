#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace glintway::reliability {

// What the sync-trace library (synctrace/SyncTrace.c) recorded of a game's
// calls on its data folder, and what that means for a power cut: at every
// moment, which writes had reached the disk itself (a sync of the file after
// them; for a new file, a sync of the folder too) and which only the page cache.
class SyncTrace {
public:
    struct Event {
        char kind = 0; // C W T S U O, as the library writes them
        std::string path;
        std::int64_t offset = 0; // W: where; T: the new length
        std::int64_t length = 0; // W: how many bytes
        std::int64_t size = 0;   // W, T: the file's size before
        std::string old;         // W, T: the bytes overwritten or cut off
        std::string text;        // O: what went to standard output
        std::string to;          // R: the new name
    };

    // A line the game printed, and where in the record it was flushed.
    struct Said {
        std::size_t at = 0; // index of its O event
        std::string line;
    };

    explicit SyncTrace(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            Event e;
            std::string kind;
            words >> kind;
            if (kind.size() != 1) {
                continue;
            }
            e.kind = kind[0];
            std::string hex;
            switch (e.kind) {
            case 'W':
                words >> e.path >> e.offset >> e.length >> e.size >> hex;
                e.old = unhex(hex);
                break;
            case 'T':
                words >> e.path >> e.offset >> e.size >> hex;
                e.old = unhex(hex);
                break;
            case 'O':
                words >> hex;
                e.text = unhex(hex);
                break;
            case 'R':
                words >> e.path >> e.to;
                break;
            default:
                words >> e.path;
                break;
            }
            events_.push_back(std::move(e));
        }
    }

    [[nodiscard]] const std::vector<Event>& events() const { return events_; }

    // The lines the game printed that start with `prefix`, in order.
    [[nodiscard]] std::vector<Said> said(const std::string& prefix) const {
        std::vector<Said> out;
        for (std::size_t i = 0; i < events_.size(); ++i) {
            if (events_[i].kind != 'O') {
                continue;
            }
            std::istringstream text(events_[i].text);
            for (std::string line; std::getline(text, line);) {
                if (line.rfind(prefix, 0) == 0) {
                    out.push_back({i, line});
                }
            }
        }
        return out;
    }

    // Whether `path` (a file or a folder under the traced folder) would be
    // there, whole, after a power cut at event `at`: its folder entry synced
    // into its parent since it was made or renamed there (and so each folder
    // above it made in the trace), and, for a file, no write since its last
    // sync (a file renamed into place carries what was written under its
    // temporary name). What the trace saw no sign of was there before. False,
    // with `why`, otherwise.
    [[nodiscard]] bool durableAt(const std::string& path, std::size_t at, std::string& why) const {
        struct Entry {
            bool exists = true;
            bool named = true; // its entry in its folder is on the disk
            bool dirty = false;
        };
        std::map<std::string, Entry> entries;
        auto entry = [&](const std::string& p) -> Entry& {
            return entries[p];
        };
        const std::size_t end = std::min(at, events_.size());
        for (std::size_t i = 0; i < end; ++i) {
            const Event& e = events_[i];
            switch (e.kind) {
            case 'C':
            case 'D':
                entry(e.path) = Entry{true, false, false};
                break;
            case 'W':
            case 'T':
                entry(e.path).dirty = true;
                break;
            case 'S':
                entry(e.path).dirty = false;
                for (auto& [p, en] : entries) {
                    if (parentOf(p) == e.path) {
                        en.named = true;
                    }
                }
                break;
            case 'U':
                entry(e.path).exists = false;
                break;
            case 'R': {
                const Entry moved = entry(e.path);
                entry(e.path).exists = false;
                entry(e.to) = Entry{true, false, moved.dirty};
                break;
            }
            default:
                break;
            }
        }
        const auto it = entries.find(path);
        if (it != entries.end() && !it->second.exists) {
            why = path + " was removed";
            return false;
        }
        if (it != entries.end() && it->second.dirty) {
            why = path + " had writes not synced";
            return false;
        }
        for (std::string p = path; !p.empty() && p != "/"; p = parentOf(p)) {
            const auto up = entries.find(p);
            if (up != entries.end() && !up->second.named) {
                why = "the folder entry of " + p + " was not synced into " + parentOf(p);
                return false;
            }
        }
        return true;
    }

    // The store as a power cut at event `at` (at the end of the trace by
    // default) would leave it, made in `image` from the files as they are
    // now: every write and truncation after `at` undone, and every one after
    // a file's last sync before `at`; a file whose folder entry was not synced
    // by then left out. The shared-memory index is left out too (SQLite
    // rebuilds it). False, with `why`, when the trace cannot say (a write it
    // could not undo).
    bool powerCutImage(const std::filesystem::path& folder, const std::string& store,
                       const std::filesystem::path& image, std::string& why,
                       std::size_t at = static_cast<std::size_t>(-1)) const {
        namespace fs = std::filesystem;
        fs::create_directories(image);
        const std::string dir = folder.string();
        const std::size_t end = std::min(at, events_.size());
        for (const std::string& file : storeFiles(folder, store)) {
            std::size_t lastSync = 0;
            bool synced = false;
            std::optional<std::size_t> created;
            bool named = true;
            for (std::size_t i = 0; i < end; ++i) {
                const Event& e = events_[i];
                if (e.kind == 'S' && e.path == file) {
                    lastSync = i + 1;
                    synced = true;
                } else if (e.kind == 'C' && e.path == file) {
                    created = i;
                    named = false;
                } else if (e.kind == 'S' && e.path == dir && created) {
                    named = true;
                }
            }
            std::error_code ec;
            if (!fs::exists(file, ec) || !named) {
                continue;
            }
            bool createdLater = false;
            for (std::size_t i = end; i < events_.size() && !created; ++i) {
                createdLater = createdLater || (events_[i].kind == 'C' && events_[i].path == file);
            }
            if (createdLater) {
                continue; // not there yet at `at`
            }
            std::string bytes = readAll(file);
            if (!synced && created) {
                bytes.clear(); // made, never synced: nothing of it is sure
            }
            for (std::size_t i = events_.size(); i-- > lastSync;) {
                const Event& e = events_[i];
                if (e.path != file) {
                    continue;
                }
                if (e.kind == 'W') {
                    const auto restored = static_cast<std::int64_t>(e.old.size());
                    const std::int64_t expected =
                        std::min(e.length, std::max<std::int64_t>(0, e.size - e.offset));
                    if (restored != expected) {
                        why = "a write to " + file + " that cannot be undone";
                        return false;
                    }
                    if (static_cast<std::int64_t>(bytes.size()) < e.offset + restored) {
                        bytes.resize(static_cast<std::size_t>(e.offset + restored), '\0');
                    }
                    bytes.replace(static_cast<std::size_t>(e.offset), e.old.size(), e.old);
                    bytes.resize(static_cast<std::size_t>(e.size));
                } else if (e.kind == 'T') {
                    bytes.resize(static_cast<std::size_t>(e.offset), '\0');
                    bytes += e.old;
                    bytes.resize(static_cast<std::size_t>(e.size), '\0');
                }
            }
            std::ofstream(image / fs::path(file).filename(), std::ios::binary) << bytes;
        }
        return true;
    }

private:
    static std::string parentOf(const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    }

    static std::set<std::string> storeFiles(const std::filesystem::path& folder, const std::string& store) {
        const std::string base = (folder / store).string();
        return {base, base + "-wal", base + "-journal"};
    }

    static std::string readAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    static std::string unhex(const std::string& hex) {
        std::string out;
        out.reserve(hex.size() / 2);
        auto digit = [](char c) {
            return c <= '9' ? c - '0' : c - 'a' + 10;
        };
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
        }
        return out;
    }

    std::vector<Event> events_;
};

} // namespace glintway::reliability
