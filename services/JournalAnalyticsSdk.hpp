#pragma once

#include "services/AnalyticsSdk.hpp"

#include <string>

namespace glintway {

// The desktop analytics: a session journal of JSON lines in the local data
// folder ("analytics.jsonl"); nothing leaves the machine. The device id is a
// random install id kept in "install-id" there, made on first use. With the
// journal off nothing is written to the journal. Faults are logged once and
// otherwise ignored: analytics never stops the game.
class JournalAnalyticsSdk final : public AnalyticsSdk {
public:
    static constexpr const char* kJournalFile = "analytics.jsonl";
    static constexpr const char* kInstallIdFile = "install-id";

    explicit JournalAnalyticsSdk(bool journal = true) : journal_(journal) {}

    void start(const std::string& productId, const std::string& channel) override;
    [[nodiscard]] std::string deviceId() override;
    void setAccount(const std::string& accountId) override;
    void end() override;

private:
    void append(const std::string& line);
    void fault(const std::string& what);

    bool journal_;
    std::string deviceId_;
    double startedAt_ = -1.0;
};

} // namespace glintway
