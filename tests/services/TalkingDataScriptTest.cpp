#include "services/TalkingDataScript.hpp"
#include "services/GameSettings.hpp"
#include "services/JournalAnalyticsSdk.hpp"
#include "services/OvGlobals.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"

#include "ServicesTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using glintway::GameSettings;
using glintway::JournalAnalyticsSdk;
using glintway::OvGlobals;
using glintway::ScriptedAnalyticsSdk;
using glintway::TalkingDataScript;
namespace fs = std::filesystem;

namespace {

class TalkingDataScriptTest : public glintway::test::ServicesTest {
protected:
    std::shared_ptr<ScriptedAnalyticsSdk> sdk = std::make_shared<ScriptedAnalyticsSdk>("device-7");

    TalkingDataScriptTest() { TalkingDataScript::UseSdk(sdk); }

    TalkingDataScript& addTracker(engine::World& w, const std::string& name = "TalkingData") {
        return w.createObject(name).addComponent<TalkingDataScript>();
    }
    // Index of the first log line equal to `text`, or -1.
    int logIndex(const std::string& text) {
        int i = 0;
        for (const auto& e : world().log().entries()) {
            if (e.text == text) {
                return i;
            }
            ++i;
        }
        return -1;
    }

    std::vector<nlohmann::json> journal() {
        std::vector<nlohmann::json> lines;
        std::ifstream in(OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kJournalFile);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
};

TEST_F(TalkingDataScriptTest, TrackingStartsOnTheFirstFrameAndEndsOnDestruction) {
    auto& tracker = addTracker(world());
    EXPECT_TRUE(tracker.canDestory);
    EXPECT_EQ(TalkingDataScript::Instance.get(), &tracker);
    EXPECT_EQ(tracker.productId, GameSettings::current().analyticsProductId);
    EXPECT_TRUE(sdk->calls().empty());
    step();
    const std::vector<std::string> started = {"start " + tracker.productId + " Rarod", "deviceId",
                                              "setAccount device-7"};
    EXPECT_EQ(sdk->calls(), started);
    EXPECT_GE(logIndex("start...!!!!!!!!!!"), 0);

    world().destroy(tracker.gameObject());
    step();
    auto ended = started;
    ended.emplace_back("end");
    EXPECT_EQ(sdk->calls(), ended);
    EXPECT_GT(logIndex("onDestroy"), logIndex("start...!!!!!!!!!!"));
}

TEST_F(TalkingDataScriptTest, ALaterCopyIsDestroyedOnCreationAndNeverTracks) {
    auto& first = addTracker(world());
    step();
    const auto calls = sdk->calls();

    auto& second = addTracker(world(), "TalkingData2");
    EXPECT_FALSE(second.canDestory);
    step();
    EXPECT_EQ(world().find("TalkingData2"), nullptr);
    EXPECT_EQ(TalkingDataScript::Instance.get(), &first);
    EXPECT_EQ(sdk->calls(), calls);

    // The same in a reloaded scene; the first survives the load.
    world().loadScene([this](engine::World& w) { addTracker(w); });
    step(3);
    EXPECT_EQ(TalkingDataScript::Instance.get(), &first);
    EXPECT_EQ(sdk->calls(), calls);
    EXPECT_EQ(logIndex("onDestroy"), -1);
}

TEST_F(TalkingDataScriptTest, TheDesktopJournalKeepsSessionsLocally) {
    reset(filedOptions());
    TalkingDataScript::UseSdk(nullptr); // the default: the journal
    auto& tracker = addTracker(world());
    step();
    world().destroy(tracker.gameObject());
    step();

    const auto lines = journal();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "start");
    EXPECT_EQ(lines[0]["productId"], GameSettings::current().analyticsProductId);
    EXPECT_EQ(lines[0]["channel"], "Rarod");
    EXPECT_EQ(lines[1]["event"], "account");
    EXPECT_EQ(lines[2]["event"], "end");
    EXPECT_TRUE(lines[2].contains("seconds"));

    // The account is the install id, kept beside the journal and reused.
    const std::string account = lines[1]["account"];
    EXPECT_EQ(account.size(), 36u);
    std::string stored;
    std::ifstream(OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kInstallIdFile) >> stored;
    EXPECT_EQ(stored, account);
    JournalAnalyticsSdk again;
    EXPECT_EQ(again.deviceId(), account);
}

TEST_F(TalkingDataScriptTest, WithTheJournalOffNothingIsWrittenToIt) {
    auto doc = glintway::test::shippedSettings();
    doc["analytics"]["journal"] = false;
    GameSettings::loadFromText(doc.dump());
    reset(filedOptions());
    TalkingDataScript::UseSdk(nullptr);
    auto& tracker = addTracker(world());
    step();
    world().destroy(tracker.gameObject());
    step();
    EXPECT_FALSE(fs::exists(OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kJournalFile));
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(TalkingDataScriptTest, AnUnusableInstallIdIsReplaced) {
    reset(filedOptions());
    const std::string file = OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kInstallIdFile;
    std::ofstream(file) << "garbage\n";
    JournalAnalyticsSdk journal;
    const std::string id = journal.deviceId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(id, "garbage");
    JournalAnalyticsSdk other;
    EXPECT_EQ(other.deviceId(), id);
}

} // namespace
