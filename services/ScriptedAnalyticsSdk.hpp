/*
 * Replaces an analytics SDK with one that writes each call to an ordered list and sends nothing. A
 * test passes the object to the code under test, then compares calls() with the sequence it
 * expects.
 */
#pragma once

#include "services/AnalyticsSdk.hpp"

#include <string>
#include <utility>
#include <vector>

namespace glintway {

// Analytics for tests: records every call as a line ("start <product> <channel>",
// "deviceId", "setAccount <id>", "end").
class ScriptedAnalyticsSdk final : public AnalyticsSdk {
public:
    explicit ScriptedAnalyticsSdk(std::string device = "scripted-device") : device_(std::move(device)) {}

    void start(const std::string& productId, const std::string& channel) override {
        calls_.push_back("start " + productId + " " + channel);
    }
    // Not const, since asking for the id is itself recorded; the answer stays the text given at
    // construction.
    [[nodiscard]] std::string deviceId() override {
        calls_.emplace_back("deviceId");
        return device_;
    }
    void setAccount(const std::string& accountId) override { calls_.push_back("setAccount " + accountId); }
    void end() override { calls_.emplace_back("end"); }

    [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }

private:
    std::string device_;
    std::vector<std::string> calls_;
};

} // namespace glintway
