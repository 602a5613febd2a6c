/*
 * Tests the analytics tracker component and the journal that stands behind it on the desktop.
 * TalkingDataScript talks to the SDK given to UseSdk: the first tests use a scripted one that
 * records its calls, the others JournalAnalyticsSdk, which keeps JSON lines and an install id in
 * OvGlobals::GetLocalDataPath(). Tests that touch files call reset(filedOptions()) before they ask
 * for that path, so that it lies in the scratch folder. The journal's faults are expected in the
 * world's log, and an id is still handed out when it cannot be stored.
 */
#include "services/TalkingDataScript.hpp"
#include "engine/SafeFile.hpp"
#include "services/GameSettings.hpp"
#include "services/JournalAnalyticsSdk.hpp"
#include "services/OvGlobals.hpp"
#include "services/ScriptedAnalyticsSdk.hpp"
#include "tests/engine/FileSizeLimit.hpp"

#include "ServicesTestSupport.hpp"
#include "tests/engine/FolderHolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // Answers "device-7" when asked for the device id. The test keeps its own share, so the
    // recorded calls can be read after the tracker is gone.
    std::shared_ptr<ScriptedAnalyticsSdk> sdk = std::make_shared<ScriptedAnalyticsSdk>("device-7");

    // Runs after the base constructor has reset the script's class state and before a test adds a
    // tracker.
    TalkingDataScriptTest() { TalkingDataScript::UseSdk(sdk); }

    // The world is a parameter because a scene loader has to build in the world it is handed.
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

    // A missing journal gives an empty list. A damaged line makes parse throw, which fails the
    // test.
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
    // Adding the component has already set Instance and the product id, but the SDK hears nothing
    // before the first frame.
    EXPECT_TRUE(sdk->calls().empty());
    step();
    // The order matters: the session starts, then the device id is asked for and its answer is
    // passed on as the account.
    const std::vector<std::string> started = {"start " + tracker.productId + " Rarod", "deviceId",
                                              "setAccount device-7"};
    EXPECT_EQ(sdk->calls(), started);
    EXPECT_GE(logIndex("start...!!!!!!!!!!"), 0);

    world().destroy(tracker.gameObject());
    step();
    // Built on the earlier list, so a call repeated or slipped in before the end would show.
    auto ended = started;
    ended.emplace_back("end");
    EXPECT_EQ(sdk->calls(), ended);
    // The start line was found at 0 or later and a missing line gives -1, so this also proves that
    // "onDestroy" was logged.
    EXPECT_GT(logIndex("onDestroy"), logIndex("start...!!!!!!!!!!"));
}

TEST_F(TalkingDataScriptTest, ALaterCopyIsDestroyedOnCreationAndNeverTracks) {
    auto& first = addTracker(world());
    step();
    const auto calls = sdk->calls();

    auto& second = addTracker(world(), "TalkingData2");
    // The copy can still be read here, as it leaves the world during the next step. With the flag
    // false its destruction neither ends the session nor logs "onDestroy".
    EXPECT_FALSE(second.canDestory);
    step();
    EXPECT_EQ(world().find("TalkingData2"), nullptr);
    EXPECT_EQ(TalkingDataScript::Instance.get(), &first);
    EXPECT_EQ(sdk->calls(), calls);

    // The same in a reloaded scene; the first survives the load.
    world().loadScene([this](engine::World& w) { addTracker(w); });
    // Leaves frames for the scene to load and for the new copy to be removed.
    step(3);
    EXPECT_EQ(TalkingDataScript::Instance.get(), &first);
    EXPECT_EQ(sdk->calls(), calls);
    EXPECT_EQ(logIndex("onDestroy"), -1);
}

TEST_F(TalkingDataScriptTest, TheDesktopJournalKeepsSessionsLocally) {
    reset(filedOptions());
    // Needed because the fixture's constructor put the scripted SDK in place.
    TalkingDataScript::UseSdk(nullptr); // the default: the journal
    auto& tracker = addTracker(world());
    step();
    world().destroy(tracker.gameObject());
    step();

    const auto lines = journal();
    // An assertion, since the lines are indexed below.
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
    // Reading with >> stops at white space, which drops the newline stored after the id.
    std::ifstream(OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kInstallIdFile) >> stored;
    EXPECT_EQ(stored, account);
    // A new object has no id in memory, so an equal one must have come from the file.
    JournalAnalyticsSdk again;
    EXPECT_EQ(again.deviceId(), account);
}

TEST_F(TalkingDataScriptTest, WithTheJournalOffNothingIsWrittenToIt) {
    auto doc = glintway::test::shippedSettings();
    doc["analytics"]["journal"] = false;
    // Replaces the settings before the tracker exists. The fixture's destructor resets them, so
    // later tests are not affected.
    GameSettings::loadFromText(doc.dump());
    reset(filedOptions());
    TalkingDataScript::UseSdk(nullptr);
    auto& tracker = addTracker(world());
    step();
    world().destroy(tracker.gameObject());
    step();
    EXPECT_FALSE(fs::exists(OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kJournalFile));
    // A journal that is switched off is a choice, not a fault to log.
    EXPECT_EQ(world().log().errorCount(), 0u);
}

using enginetest::FileSizeLimit;

// A missing file reads as empty text, so callers that must tell the two apart check for existence
// as well.
std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TalkingDataScriptTest, OnAFullDiskTheInstallIdIsNotLeftEmptyAndTheFaultIsLogged) {
    reset(filedOptions());
    const std::string file = OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kInstallIdFile;
    // Runs once with no file and once with a file whose text is not a usable id.
    for (const std::string& before : {std::string(), std::string("not an id\n")}) {
        SCOPED_TRACE(before.empty() ? "no id yet" : "an unusable id");
        fs::remove(file);
        if (!before.empty()) {
            std::ofstream(file) << before;
        }
        world().log().clear();
        std::string id;
        {
            // The limit lasts for this block only: the next round has to write its own starting
            // file.
            FileSizeLimit full(0);
            JournalAnalyticsSdk journal;
            id = journal.deviceId();
        }
        EXPECT_EQ(id.size(), 36u) << "an id for this run all the same";
        EXPECT_TRUE(world().log().containsError("analytics: cannot keep the install id in " + file))
            << "the fault is said";
        EXPECT_TRUE(world().log().containsError("the disk is full"));
        // Whole or not at all: what was there stays, nothing empty appears.
        EXPECT_EQ(fs::exists(file), !before.empty());
        if (!before.empty()) {
            EXPECT_EQ(contents(file), before);
        }
        for (const auto& e : fs::directory_iterator(OvGlobals::GetLocalDataPath())) {
            // An empty answer means the name is not one of SafeFile's temporaries, so a failed
            // write left none behind.
            EXPECT_TRUE(engine::SafeFile::temporaryFor(e.path().filename().string()).empty()) << e.path();
        }
    }
}

// Whatever stands in place of the install id or the journal, the game
// starts at once (a pipe is not waited on), follows no link out of the
// folder, and keeps an id and a journal of its own.
TEST_F(TalkingDataScriptTest, APipeALinkOrAHugeFileInPlaceOfItsFilesNeitherHangsNorLeadsOutside) {
    reset(filedOptions());
    const std::string folder = OvGlobals::GetLocalDataPath();
    const fs::path outside = scratch() / "outside";
    fs::create_directories(outside);
    // Outside the data folder but inside the scratch folder, so it is removed with the rest.
    const fs::path victim = outside / "victim";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
    };
    const std::vector<Case> cases{
        {"a pipe",
         [](const std::string& f) {
             ::mkfifo(f.c_str(), 0600);
         }},
        {"a link to a file outside",
         [&](const std::string& f) {
             // The victim is written before this runs, so the link has a real target that a
             // careless write would change.
             fs::create_symlink(victim, f);
         }},
        {"a link to /dev/zero",
         [](const std::string& f) {
             // This never reaches an end, so reading the whole of it would not return.
             fs::create_symlink("/dev/zero", f);
         }},
        {"a huge file",
         [](const std::string& f) {
             // 1 << 20 is 1048576 digits with no line end, so reading a single line would take in
             // the whole file.
             std::ofstream(f) << std::string(1 << 20, '7');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(victim) << "not the game's";
        for (const char* name : {JournalAnalyticsSdk::kInstallIdFile, JournalAnalyticsSdk::kJournalFile}) {
            // Removing a link removes the link itself, not its target.
            fs::remove(folder + name);
            c.plant(folder + name);
        }
        world().log().clear();
        std::string id;
        {
            // Makes the calls in the tracker's order, and closes the journal before its files are
            // looked at.
            JournalAnalyticsSdk journal;
            journal.start("product", "Rarod");
            id = journal.deviceId();
            journal.setAccount(id);
        }
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(contents(victim.string()), "not the game's");
        // The id is kept in a file of its own, in place of what was there.
        const std::string idFile = folder + JournalAnalyticsSdk::kInstallIdFile;
        // symlink_status does not follow links, so a link to a regular file would fail here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(idFile)));
        EXPECT_EQ(contents(idFile), id + "\n");
        // A journal that is not a regular file is refused, and said once.
        const std::string journalFile = folder + JournalAnalyticsSdk::kJournalFile;
        // The huge file is a regular one, so the error is asked for only where something else
        // still stands in the journal's place.
        if (!fs::is_regular_file(fs::symlink_status(journalFile))) {
            EXPECT_TRUE(
                world().log().containsError("analytics: cannot write the analytics journal " + journalFile));
        }
    }
}

TEST_F(TalkingDataScriptTest, AJournalLineThatCannotBeWrittenIsLogged) {
    reset(filedOptions());
    JournalAnalyticsSdk journal;
    const std::string file = OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kJournalFile;
    {
        // Both lines below fail under this limit, but only the first failure may reach the log.
        FileSizeLimit full(0);
        journal.setAccount("a");
        journal.setAccount("b");
    }
    EXPECT_EQ(world().log().errorCount(), 1u) << "once, not once per line";
    EXPECT_TRUE(world().log().containsError("analytics: cannot write the analytics journal " + file));
}

TEST_F(TalkingDataScriptTest, TheJournalIsCappedAndOnlyOneOlderJournalIsKept) {
    reset(filedOptions());
    const std::string folder = OvGlobals::GetLocalDataPath();
    const std::string file = folder + JournalAnalyticsSdk::kJournalFile;
    const std::string old = folder + JournalAnalyticsSdk::kOldJournalFile;
    JournalAnalyticsSdk journal;
    // A journal just under the limit takes one more line, then moves aside.
    const std::string filler(JournalAnalyticsSdk::kJournalLimit - 10, 'x');
    std::ofstream(file) << filler;
    journal.setAccount("one");
    EXPECT_FALSE(fs::exists(old));
    EXPECT_GE(fs::file_size(file), JournalAnalyticsSdk::kJournalLimit);
    journal.setAccount("two");
    ASSERT_TRUE(fs::exists(old));
    EXPECT_TRUE(contents(old).starts_with(filler));
    EXPECT_NE(contents(old).find("\"one\""), std::string::npos);
    // Parsing the whole file as one value works only if it holds a single line.
    EXPECT_EQ(nlohmann::json::parse(contents(file))["account"], "two") << "a fresh journal";

    // Full again: the older journal is replaced, never a third one kept.
    std::ofstream(file, std::ios::app) << std::string(JournalAnalyticsSdk::kJournalLimit, 'y') << '\n';
    journal.setAccount("three");
    EXPECT_EQ(nlohmann::json::parse(contents(file))["account"], "three");
    // The filler was in the first journal moved aside, so its absence shows that the second one
    // took its place.
    EXPECT_EQ(contents(old).find(filler), std::string::npos);
    std::size_t journals = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        // Matches by prefix, so the older journal is counted too, as its name begins with the
        // current one's.
        journals += e.path().filename().string().starts_with(JournalAnalyticsSdk::kJournalFile) ? 1 : 0;
    }
    EXPECT_EQ(journals, 2u);
    EXPECT_EQ(world().log().errorCount(), 0u);
}

TEST_F(TalkingDataScriptTest, ASecondCopyOfTheGameWritesNothingIntoTheFirstOnesFolder) {
    const std::string store = (scratch() / "data" / "prefs.sqlite").string();
    // The fixture's world goes first, then the holder takes the folder, and only then is a world
    // opened on the same store. In this order the new world is the second copy.
    world_.reset();
    engine::testing::FolderHolder first(store);
    ASSERT_TRUE(first.holding());
    reset(filedOptions(store));
    ASSERT_EQ(world().preferences().problem(), engine::PreferencesStore::Problem::AnotherCopy);
    const std::string folder = OvGlobals::GetLocalDataPath();
    {
        JournalAnalyticsSdk journal;
        journal.start("product", "Rarod");
        // The second copy still gets an id for its run, though it must not store one.
        EXPECT_EQ(journal.deviceId().size(), 36u);
        journal.end();
    }
    EXPECT_FALSE(fs::exists(folder + JournalAnalyticsSdk::kJournalFile));
    EXPECT_FALSE(fs::exists(folder + JournalAnalyticsSdk::kInstallIdFile));
}

TEST_F(TalkingDataScriptTest, AnUnusableInstallIdIsReplaced) {
    reset(filedOptions());
    const std::string file = OvGlobals::GetLocalDataPath() + JournalAnalyticsSdk::kInstallIdFile;
    std::ofstream(file) << "garbage\n";
    JournalAnalyticsSdk journal;
    const std::string id = journal.deviceId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(id, "garbage");
    // A second object must read the same id back, which shows that the garbage was replaced on
    // disk and not just in memory.
    JournalAnalyticsSdk other;
    EXPECT_EQ(other.deviceId(), id);
}

} // namespace
