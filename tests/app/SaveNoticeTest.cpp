// The notice a player sees while progress is not being saved, and that it
// goes away once saving works again.

#include "SceneFixture.hpp"

#include "app/SaveNotice.hpp"
#include "localisation/GTXTManager.hpp"
#include "tests/engine/FileSizeLimit.hpp"
#include "tests/engine/FolderHolder.hpp"

#include <sqlite3.h>

#include <fstream>

namespace glintway::apptest {
namespace {

using Problem = engine::PreferencesStore::Problem;

class SaveNoticeTest : public SceneTest {
protected:
    // The "saves" folder is not made here: the store has to create it, and a test can put
    // something in its way first.
    std::string storeFile() const { return (scratchFolder() / "saves" / "prefs.sqlite").string(); }

    // The game on `file` with its notice, a few frames in.
    SaveNotice& start(const std::string& file, const std::string& lang = "en") {
        // The table is loaded once per process: forget the fixture's English one.
        GTXTManager::GetInstance().mDataDic.reset();
        restart(noAds(), file, lang);
        SaveNotice& notice = SaveNotice::add(world());
        // The notice follows the store's state frame by frame, so it gets a few steps before a
        // test looks at it.
        step(3);
        return notice;
    }

    // A panel that is active itself but sits under a hidden parent counts as not shown.
    static bool shown(const SaveNotice& notice) { return notice.panel && notice.panel->activeInHierarchy(); }
};

TEST_F(SaveNoticeTest, NothingIsShownWhileSavesWork) {
    SaveNotice& notice = start(storeFile());
    EXPECT_EQ(prefs().problem(), Problem::None);
    EXPECT_FALSE(shown(notice));
    EXPECT_TRUE(notice.label->text.empty());
}

struct LanguageCase {
    const char* lang;
    const char* text;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as the raw
// bytes of the struct.
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.lang;
}

class SaveNoticeLanguageTest : public SaveNoticeTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(SaveNoticeLanguageTest, ASecondCopyOfTheGameSaysSoInThePlayersLanguage) {
    world_.reset(); // this process holds nothing while the other copy starts
    // Takes the folder before the game starts and keeps it until the test ends, so the problem
    // lasts through all the steps below.
    engine::testing::FolderHolder first(storeFile());
    ASSERT_TRUE(first.holding());
    SaveNotice& notice = start(storeFile(), GetParam().lang);
    EXPECT_EQ(prefs().problem(), Problem::AnotherCopy);
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(notice.label->text, GetParam().text);
    // It stays: the problem does not go away while this copy runs.
    step(600);
    EXPECT_TRUE(shown(notice));
    // The player may still play; nothing is saved.
    waitForMenu();
    EXPECT_FALSE(world().log().contains("Not found loc string"));
}

// The last argument names each case after its language code. Test names may hold only letters,
// digits and underscores, which "zh_tw" satisfies.
INSTANTIATE_TEST_SUITE_P(
    Languages, SaveNoticeLanguageTest,
    ::testing::Values(LanguageCase{"en", "Progress is not being saved: another copy of the game "
                                         "is running"},
                      LanguageCase{"zh", "进度未保存：游戏的另一个副本正在运行"},
                      LanguageCase{"zh_tw", "進度未儲存：遊戲的另一個副本正在執行"}),
    [](const auto& info) { return std::string(info.param.lang); });

TEST_F(SaveNoticeTest, AFailingCommitShowsTheNoticeUntilSavingWorksAgain) {
    SaveNotice& notice = start(storeFile());
    // The store reads this variable through the lambda, so time stands still until the test moves
    // it.
    double now = 0.0;
    prefs().setClock([&] { return now; });
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &other), SQLITE_OK);
    // An immediate transaction takes SQLite's write lock at once, so the store's own commit fails
    // while this connection holds it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    prefs().setInt("SoundMuted", 1);
    step();
    EXPECT_EQ(prefs().problem(), Problem::WriteFailing);
    // The store noticed the failure in the step before; the notice gets one more to show it.
    step();
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(notice.label->text,
              "Progress is not being saved: the saves cannot be written (is the disk full?)");

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // With the lock gone, the clock moves on a second so that the store tries again.
    now += 1.0;
    step(2);
    EXPECT_EQ(prefs().problem(), Problem::None);
    EXPECT_FALSE(shown(notice));
    // The change made during the failure has been written, not dropped.
    EXPECT_FALSE(prefs().dirty());
}

TEST_F(SaveNoticeTest, ASavesFolderThatCannotBeMadeIsShown) {
    std::filesystem::create_directories(scratchFolder());
    // The stream is a temporary, closed at the end of this statement. A regular file of that name
    // stops the folder from being made whatever the user's permissions, even for root.
    std::ofstream(scratchFolder() / "saves") << "a file where the folder should be";
    SaveNotice& notice = start(storeFile());
    EXPECT_EQ(prefs().problem(), Problem::Unavailable);
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(notice.label->text, "Progress is not being saved: the saves folder cannot be used");
}

TEST_F(SaveNoticeTest, ALockThatCannotBeTakenAndAFullDiskAreEachSaidAsWhatTheyAre) {
    {
        // The lock file replaced by a folder: this copy cannot be sure it is alone.
        std::filesystem::create_directories(scratchFolder() / "saves" / "in-use.lock");
        SaveNotice& notice = start(storeFile());
        EXPECT_EQ(prefs().problem(), Problem::NotAlone);
        EXPECT_TRUE(shown(notice));
        EXPECT_EQ(notice.label->text,
                  "Progress is not being saved: another copy of the game may be using the saves");
        std::filesystem::remove(scratchFolder() / "saves" / "in-use.lock");
    }
    {
        // No room for the log's shared memory: the disk is full, said so.
        world_.reset();
        enginetest::FileSizeLimit full(0);
        SaveNotice& notice = start(storeFile());
        EXPECT_EQ(prefs().problem(), Problem::DiskFull);
        EXPECT_EQ(notice.label->text, "Progress is not being saved: the disk is full");
        world_.reset();
    }
}

TEST_F(SaveNoticeTest, TheNoticeTakesNoPointerFromWhatLiesBelow) {
    SaveNotice& notice = start(storeFile());
    const engine::GameObject& strip = *notice.panel;
    // The list of one lets the null check and the flag check share a name; the assertion stops
    // before a missing image is used.
    for (const auto* image : {strip.getComponent<engine::Image>()}) {
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->raycastTarget);
    }
    // Both parts must let taps through: the label alone would still block what lies under the
    // text.
    EXPECT_FALSE(notice.label->raycastTarget);
}

} // namespace
} // namespace glintway::apptest
