#include "services/JournalAnalyticsSdk.hpp"

#include "engine/World.hpp"
#include "services/OvGlobals.hpp"

#include <nlohmann/json.hpp>
#include <uuid/uuid.h>

#include <array>
#include <exception>
#include <fstream>

namespace glintway {

namespace {

std::string newInstallId() {
    uuid_t id;
    uuid_generate_random(id);
    std::array<char, 37> text{};
    uuid_unparse_lower(id, text.data());
    return std::string(text.data());
}

bool looksLikeInstallId(const std::string& s) {
    if (s.size() != 36) {
        return false;
    }
    uuid_t parsed;
    return uuid_parse(s.c_str(), parsed) == 0;
}

std::string localTime() {
    return engine::World::current().application().now().format("yyyy-MM-ddTHH:mm:ss.fff");
}

} // namespace

void JournalAnalyticsSdk::start(const std::string& productId, const std::string& channel) {
    startedAt_ = engine::World::current().realtimeSinceStartup();
    append(nlohmann::json{
        {"event", "start"}, {"time", localTime()}, {"productId", productId}, {"channel", channel}}
               .dump());
}

std::string JournalAnalyticsSdk::deviceId() {
    if (!deviceId_.empty()) {
        return deviceId_;
    }
    try {
        const std::string file = OvGlobals::GetLocalDataPath() + kInstallIdFile;
        std::string stored;
        if (std::ifstream in(file); in) {
            std::getline(in, stored);
        }
        if (looksLikeInstallId(stored)) {
            deviceId_ = stored;
            return deviceId_;
        }
        deviceId_ = newInstallId();
        std::ofstream out(file, std::ios::trunc);
        out << deviceId_ << '\n';
        if (!out) {
            fault("cannot keep the install id in " + file);
        }
    } catch (const std::exception& e) {
        fault(e.what());
        if (deviceId_.empty()) {
            deviceId_ = newInstallId(); // for this run only
        }
    }
    return deviceId_;
}

void JournalAnalyticsSdk::setAccount(const std::string& accountId) {
    append(nlohmann::json{{"event", "account"}, {"time", localTime()}, {"account", accountId}}.dump());
}

void JournalAnalyticsSdk::end() {
    nlohmann::json line{{"event", "end"}, {"time", localTime()}};
    if (startedAt_ >= 0.0) {
        line["seconds"] = engine::World::current().realtimeSinceStartup() - startedAt_;
    }
    append(line.dump());
}

void JournalAnalyticsSdk::append(const std::string& line) {
    if (!journal_) {
        return;
    }
    try {
        const std::string file = OvGlobals::GetLocalDataPath() + kJournalFile;
        std::ofstream out(file, std::ios::app);
        out << line << '\n';
        if (!out) {
            fault("cannot write the analytics journal " + file);
        }
    } catch (const std::exception& e) {
        fault(e.what());
    }
}

void JournalAnalyticsSdk::fault(const std::string& what) {
    // Once: a journal that cannot be written fails on every event.
    if (auto* world = engine::World::currentOrNull()) {
        world->log().errorOnce("analytics journal", "analytics: " + what);
    }
}

} // namespace glintway
