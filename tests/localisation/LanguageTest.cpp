// The once-per-process state (GTXTManager, the selected language) starts
// fresh because every case runs in its own process under ctest; a case that
// finds it already set (a direct run of the whole binary) skips itself.

#include "LocTestSupport.hpp"

#include "engine/ResourceError.hpp"
#include "engine/SystemLanguage.hpp"
#include "localisation/GTXTManager.hpp"
#include "localisation/GTXTStorageLoc.hpp"
#include "services/PluginScript.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <string>

using glintway::GTXTManager;
using glintway::GTXTStorageLoc;
using glintway::PluginScript;
using ELanguage = GTXTStorageLoc::ELanguage;
using engine::SystemLanguage;

namespace {

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test body. Init leaves mDataDic engaged even when loading fails, so a value there
// means that Init has already run in this process.
#define SKIP_UNLESS_FRESH_PROCESS()                                                                          \
    if (GTXTManager::GetInstance().mDataDic) {                                                               \
        GTEST_SKIP() << "needs a fresh process (run it through ctest)";                                      \
    }

struct LanguageCase {
    SystemLanguage system;
    ELanguage game;
    const char* table;
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.table; }
};

// Only the two written forms of Chinese lead to a Chinese table; the others fall back to en.
// InitWithBuiltTables picks entries by index, so an entry inserted in the middle would change
// which languages it tests.
const LanguageCase kLanguages[] = {
    {SystemLanguage::ChineseSimplified, ELanguage::zh, "loc/loc_zh"},
    {SystemLanguage::ChineseTraditional, ELanguage::zh_tw, "loc/loc_zh_tw"},
    {SystemLanguage::Chinese, ELanguage::en, "loc/loc_en"}, // says neither form
    {SystemLanguage::English, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Japanese, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Korean, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::French, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::German, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Russian, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Arabic, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Unknown, ELanguage::en, "loc/loc_en"},
    {SystemLanguage::Other, ELanguage::en, "loc/loc_en"},
};

class LanguageTest : public engine::TestWorld {};

TEST_F(LanguageTest, SystemLanguageSelectsTheTable) {
    if (!GTXTManager::GetInstance().mDataDic) { // no table loaded, so no language chosen yet
        EXPECT_EQ(GTXTStorageLoc::GetLanguage(), ELanguage::en) << "en until chosen";
    }
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.table);
        world().application().overrideSystemLanguage(c.system);
        EXPECT_EQ(PluginScript::GetLanguage(), c.game);
        // Another InitLanguage call replaces the earlier choice, which is why one process can walk
        // through the list. Keeping the first language is the doing of GTXTManager::Init, tested
        // below.
        EXPECT_EQ(GTXTStorageLoc::InitLanguage(), c.game);
        EXPECT_EQ(GTXTStorageLoc::GetLanguage(), c.game);
        // The table path is a fixed prefix and the language name, so zh_tw gives loc/loc_zh_tw.
        EXPECT_EQ("loc/loc_" + std::string(GTXTStorageLoc::LanguageName(c.game)), c.table);
    }
}

TEST(LanguageNames, AreTheTableSuffixes) {
    // Covers the names that no system language selects as well: the list above leads only to en,
    // zh and zh_tw.
    const std::pair<ELanguage, const char*> names[] = {
        {ELanguage::en, "en"}, {ELanguage::zh, "zh"}, {ELanguage::zh_tw, "zh_tw"},
        {ELanguage::jp, "jp"}, {ELanguage::ko, "ko"}, {ELanguage::fr, "fr"},
        {ELanguage::ru, "ru"}, {ELanguage::de, "de"}, {ELanguage::ar, "ar"}};
    for (const auto& [value, name] : names) {
        EXPECT_EQ(GTXTStorageLoc::LanguageName(value), name);
    }
    // The numbers are pinned at two points, so a value inserted ahead of either one shifts it and
    // fails here.
    EXPECT_EQ(static_cast<int>(ELanguage::zh_tw), 2);
    EXPECT_EQ(static_cast<int>(ELanguage::ar), 8);
}

// Init against the tables the build packed, one language per process.
class InitWithBuiltTables : public loctest::BuiltTablesWorld,
                            public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(InitWithBuiltTables, LoadsTheTableOfTheSystemLanguage) {
    SKIP_UNLESS_FRESH_PROCESS();
    const LanguageCase& c = GetParam();
    world().application().overrideSystemLanguage(c.system);
    // Init asks for the system language itself, so the override has to be in place before this
    // call.
    GTXTManager::GetInstance().Init();
    EXPECT_EQ(GTXTStorageLoc::GetLanguage(), c.game);
    ASSERT_NE(GTXTStorageLoc::Instance, nullptr);
    // The title tells the three tables apart. Japanese and French expect Glintway because they
    // fall back to en.
    const std::string want = c.game == ELanguage::zh      ? "闪光之路"
                             : c.game == ELanguage::zh_tw ? "閃光之路"
                                                          : "Glintway";
    EXPECT_EQ(GTXTStorageLoc::Instance->Get("title", {}), want);
    // A repeated id would be logged and its later text dropped, so the built tables must not
    // contain one.
    EXPECT_FALSE(world().log().contains("DUPLICATE"));
}

INSTANTIATE_TEST_SUITE_P(Languages, InitWithBuiltTables,
                         ::testing::Values(kLanguages[0], kLanguages[1], kLanguages[2], kLanguages[4],
                                           kLanguages[6]),
                         [](const auto& info) {
                             // The index keeps the names apart: three of the five cases resolve to
                             // en and become en_2, en_3 and en_4. GoogleTest refuses repeated
                             // names within a suite.
                             return std::string(GTXTStorageLoc::LanguageName(info.param.game)) + "_" +
                                    std::to_string(info.index);
                         });

class InitTest : public engine::TestWorld {
protected:
    // Points the world at a folder of the test's own, so the tables found are the ones the test
    // writes. Has to run before Init, which looks for its table there.
    void useAssets(const loctest::TempDir& dir) {
        engine::WorldOptions options = defaultOptions();
        options.paths.assetsPath = dir.path().string();
        options.paths.persistentDataPath = (dir.path() / "data").string();
        reset(options);
    }
};

TEST_F(InitTest, SecondInitLoadsNothingAndKeepsTheLanguage) {
    SKIP_UNLESS_FRESH_PROCESS();
    loctest::TempDir assets;
    assets.write("loc/loc_en", loctest::pack("id\tval\ntitle\tFirst\n"));
    useAssets(assets);
    world().application().overrideSystemLanguage(SystemLanguage::English);

    GTXTManager& manager = GTXTManager::GetInstance();
    EXPECT_EQ(&manager, &GTXTManager::GetInstance());
    EXPECT_FALSE(manager.mDataDic.has_value());
    manager.Init();
    // Kept to compare addresses after the second Init; the title alone would not show a new
    // storage with the same text.
    GTXTStorageLoc* const first = GTXTStorageLoc::Instance;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(manager.mDataDic.has_value());
    EXPECT_EQ(manager.mDataDic->size(), 1u);

    // Were the table read again, these would show.
    assets.write("loc/loc_en", loctest::pack("id\tval\ntitle\tSecond\n"));
    // The tables of both the old and the new language differ from the first one, so a reload would
    // show whichever language it used.
    assets.write("loc/loc_zh", loctest::pack("id\tval\ntitle\tThird\n"));
    world().application().overrideSystemLanguage(SystemLanguage::ChineseSimplified);
    manager.Init();

    EXPECT_EQ(GTXTStorageLoc::Instance, first);
    EXPECT_EQ(GTXTStorageLoc::Instance->Get("title"), "First");
    // The language stays en although the system now reports Simplified Chinese, so it still
    // matches the loaded table.
    EXPECT_EQ(GTXTStorageLoc::GetLanguage(), ELanguage::en);
    EXPECT_EQ(manager.mDataDic->size(), 1u);
}

TEST_F(InitTest, AFailedLoadIsRaisedOnceAndNotRetried) {
    SKIP_UNLESS_FRESH_PROCESS();
    loctest::TempDir assets; // no tables at all
    useAssets(assets);
    world().application().overrideSystemLanguage(SystemLanguage::ChineseTraditional);

    EXPECT_THROW(GTXTManager::GetInstance().Init(), engine::ResourceError);
    EXPECT_EQ(GTXTStorageLoc::Instance, nullptr);
    // The language is chosen before the load is tried, so it stands even though no table came of
    // it.
    EXPECT_EQ(GTXTStorageLoc::GetLanguage(), ELanguage::zh_tw);
    ASSERT_TRUE(GTXTManager::GetInstance().mDataDic.has_value());
    // Engaged but empty is the mark of a failed load; before Init runs, the optional has no value
    // at all.
    EXPECT_TRUE(GTXTManager::GetInstance().mDataDic->empty());

    // A sound table is there now, so an Init that tried again would succeed and set Instance.
    assets.write("loc/loc_zh_tw", loctest::pack("id\tval\ntitle\t閃光之路\n"));
    EXPECT_NO_THROW(GTXTManager::GetInstance().Init());
    EXPECT_EQ(GTXTStorageLoc::Instance, nullptr);
}

TEST_F(InitTest, ACorruptTableIsRaised) {
    SKIP_UNLESS_FRESH_PROCESS();
    loctest::TempDir assets;
    auto bytes = loctest::pack("id\tval\ntitle\tGlintway\n");
    // Three bytes off the end leave the gzip trailer incomplete, so the file is found but cannot
    // be unpacked.
    bytes.resize(bytes.size() - 3);
    assets.write("loc/loc_en", bytes);
    useAssets(assets);
    world().application().overrideSystemLanguage(SystemLanguage::English);
    EXPECT_THROW(GTXTManager::GetInstance().Init(), std::runtime_error);
    EXPECT_EQ(GTXTStorageLoc::Instance, nullptr);
}

// The caches are class-level: each test starts from a process that has asked nothing.
class PluginScriptTest : public engine::TestWorld {
protected:
    void SetUp() override { clearCaches(); }
    void TearDown() override { clearCaches(); }
    // An empty string stands for a value not asked for yet, so clearing makes the next getter ask
    // again. Running before and after each test keeps values such as cached-id from reaching
    // another one.
    static void clearCaches() {
        PluginScript::uuid.clear();
        PluginScript::_AndroidId.clear();
        PluginScript::_Language.clear();
    }
};

TEST_F(PluginScriptTest, OffAndroidAnswersFixedTextsAndMakesNoJavaHandle) {
    // The fixed answers hold only away from Android, so on that platform the test stops here.
    ASSERT_NE(world().application().platform(), engine::RuntimePlatform::Android);
    EXPECT_FALSE(PluginScript::AndroidClass::IsAndroidPlatform());
    // The second round finds the caches filled by the first and must give the same answers.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(PluginScript::GetUUID(), "android");
        EXPECT_EQ(PluginScript::_GetAndroidId(), "android");
        // This is the four-letter text null and not a missing value, so it is cached like any
        // other answer.
        EXPECT_EQ(PluginScript::_GetLanguage(), "null");
        EXPECT_EQ(PluginScript::_GetPackageName(), "");
    }
    EXPECT_EQ(PluginScript::uuid, "android");
    EXPECT_EQ(PluginScript::_AndroidId, "android");
    EXPECT_EQ(PluginScript::_Language, "null");
    EXPECT_EQ(PluginScript::AndroidClass::_AndroidClass, nullptr);
}

TEST_F(PluginScriptTest, ACachedValueIsReusedWhilePresent) {
    PluginScript::_AndroidId = "cached-id";
    // With uuid empty, GetUUID has to go on to the Android id, whose cached value then comes back.
    PluginScript::uuid.clear();
    EXPECT_EQ(PluginScript::GetUUID(), "cached-id");
    PluginScript::_Language = "zh";
    EXPECT_EQ(PluginScript::_GetLanguage(), "zh");
    PluginScript::_Language.clear();
    EXPECT_EQ(PluginScript::_GetLanguage(), "null") << "an empty field is asked again";
    EXPECT_EQ(PluginScript::AndroidClass::_AndroidClass, nullptr);
}

} // namespace
