#pragma once

#include "services/AnalyticsSdk.hpp"

#include <cstdint>
#include <string>

namespace glintway {

// The desktop analytics: a session journal of JSON lines in the local data
// folder ("analytics.jsonl"); nothing leaves the machine. The journal is
// capped: at 1 MiB it becomes "analytics.jsonl.1" (replacing the one before)
// and a new one starts, so it takes at most about 2 MiB. The device id is a
// random install id kept in "install-id" there, made on first use and
// written whole or not at all (a new file renamed over the old, synced with
// its folder). Only regular files are read or appended to (the install id at
// most 64 bytes). The writes go in order with the saves, off the frame. With
// the journal off nothing is written to the journal; a second copy of the
// game on the same data folder (or one that cannot be sure it is alone)
// writes nothing at all. Faults are logged once and otherwise ignored:
// analytics never stops the game.
class JournalAnalyticsSdk final : public AnalyticsSdk {
public:
    static constexpr const char* kJournalFile = "analytics.jsonl";
    static constexpr const char* kOldJournalFile = "analytics.jsonl.1";
    static constexpr const char* kInstallIdFile = "install-id";
    static constexpr std::uintmax_t kJournalLimit = std::uintmax_t{1} << 20;

    explicit JournalAnalyticsSdk(bool journal = true) : journal_(journal) {}

    void start(const std::string& productId, const std::string& channel) override;
    [[nodiscard]] std::string deviceId() override;
    void setAccount(const std::string& accountId) override;
    void end() override;

private:
    void append(const std::string& line);
    void fault(const std::string& what);
    // False for a second copy of the game: the folder is the first copy's.
    [[nodiscard]] static bool mayWrite();

    bool journal_;
    std::string deviceId_;
    double startedAt_ = -1.0;
};

} // namespace glintway
