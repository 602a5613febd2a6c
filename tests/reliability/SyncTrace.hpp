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
            default:
                words >> e.path;
                break;
            }
            events_.push_back(std::move(e));
        }
    }

    [[nodiscard]] const std::vector<Event>& events() const { return events_; }

    // The first moment the game said it had saved (a "saved " line) while a
    // file of the store (`folder`/`store`, its -wal and -journal) had changes
    // only in the page cache; empty when there was none. `saves` counts the
    // "saved" lines seen.
    [[nodiscard]] std::string firstUnsyncedSave(const std::filesystem::path& folder, const std::string& store,
                                                int& saves) const {
        const std::set<std::string> files = storeFiles(folder, store);
        const std::string dir = folder.string();
        std::set<std::string> dirty;   // written since their last sync
        std::set<std::string> unnamed; // created or removed since the folder's last sync
        saves = 0;
        for (const Event& e : events_) {
            switch (e.kind) {
            case 'W':
            case 'T':
                if (files.contains(e.path)) {
                    dirty.insert(e.path);
                }
                break;
            case 'C':
            case 'U':
                if (files.contains(e.path)) {
                    unnamed.insert(e.path);
                }
                if (e.kind == 'U') {
                    dirty.erase(e.path); // gone: its bytes no longer matter
                }
                break;
            case 'S':
                if (e.path == dir) {
                    unnamed.clear();
                } else {
                    dirty.erase(e.path);
                }
                break;
            case 'O':
                for (std::size_t at = e.text.find("saved "); at != std::string::npos;
                     at = e.text.find("saved ", at + 1)) {
                    if (at != 0 && e.text[at - 1] != '\n') {
                        continue;
                    }
                    ++saves;
                    if (!dirty.empty()) {
                        return "saved while " + *dirty.begin() + " had writes not synced";
                    }
                    if (!unnamed.empty()) {
                        return "saved while the folder entry of " + *unnamed.begin() + " was not synced";
                    }
                }
                break;
            default:
                break;
            }
        }
        return {};
    }

    // The store as a power cut at the end of the trace would leave it, made in
    // `image` from the files as they are now: every write and truncation after
    // a file's last sync undone, a file whose folder entry was never synced
    // left out. The shared-memory index is left out too (SQLite rebuilds it).
    // False, with `why`, when the trace cannot say (a write it could not undo).
    bool powerCutImage(const std::filesystem::path& folder, const std::string& store,
                       const std::filesystem::path& image, std::string& why) const {
        namespace fs = std::filesystem;
        fs::create_directories(image);
        const std::string dir = folder.string();
        for (const std::string& file : storeFiles(folder, store)) {
            std::size_t lastSync = 0;
            bool synced = false;
            std::optional<std::size_t> created;
            bool named = true;
            for (std::size_t i = 0; i < events_.size(); ++i) {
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
