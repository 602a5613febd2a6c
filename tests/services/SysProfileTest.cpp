/*
 * Tests the player profile kept in the preferences store and the check Sys::Load makes of it. The
 * tests put keys in the store by hand or through Sys::SaveName, Sys::SaveCoin and
 * Sys::SaveSendScore, call Load, then look at its result, the OvGlobals statics and the stored
 * keys. Load gives 1 when a value and its digest disagree, after putting the defaults back, and 0
 * when the profile passes. A store without a counter key is reset and still gives 0, so a test
 * that wants a real check has to call Load once or set a counter first.
 */
#include "services/GameSettings.hpp"
#include "services/OvGlobals.hpp"
#include "services/Sys.hpp"
#include "utils/MD5.hpp"

#include "ServicesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>

using glintway::GameSettings;
using glintway::MD5;
using glintway::OvGlobals;
using glintway::Sys;

namespace {

// Looked up at each use, since the fixture loads the settings in its constructor and resets them
// in its destructor.
const GameSettings& settings() {
    return GameSettings::current();
}
// The salt follows the value with nothing between them, as in the two digests below.
std::string nameDigest(const std::string& name) {
    return MD5::MD5Sum(name + settings().nameSalt);
}
// The best score comes first, then the last sent one, as decimal text without a separator: 50 and
// 42 give "5042" before the salt.
std::string scoreDigest(const std::string& best, const std::string& sent) {
    return MD5::MD5Sum(best + sent + settings().scoreSalt);
}
// The best score is covered twice, alone here and again in scoreDigest, so a new best needs both
// digests renewed.
std::string goldDigest(const std::string& gold) {
    return MD5::MD5Sum(gold + settings().goldSalt);
}

// Turns a digest into the same hex number in other letters, to show that digests are compared as
// exact text. The unsigned char parameter matters because toupper is undefined for negative char
// values.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

class SysProfileTest : public glintway::test::ServicesTest {
protected:
    engine::PreferencesStore& prefs() { return world().preferences(); }

    // Every profile key as text, for comparing whole stores.
    std::map<std::string, std::string> profileKeys() {
        std::map<std::string, std::string> out;
        // An absent key gets its own word, so it can't be mistaken for a stored 0. No test stores
        // -999, so a key that exists but does not read as an int stands out too.
        for (const char* k : {"Gold", "PlayerLastSendedScore", "NameChanged", "counter"}) {
            out[k] = prefs().hasKey(k) ? std::to_string(prefs().getInt(k, -999)) : "absent";
        }
        for (const char* k : {"PlayerName", "PlayerNameHash", "SystemHash", "SystemHash2"}) {
            out[k] = prefs().hasKey(k) ? prefs().getString(k, "?") : "absent";
        }
        return out;
    }

    // Holds after a Load that reset the profile. The digests must be those of the default values,
    // or the next Load would report the reset profile itself.
    void expectResetProfile() {
        EXPECT_EQ(OvGlobals::playerName, "Player");
        EXPECT_EQ(OvGlobals::bestScore, 0);
        EXPECT_EQ(OvGlobals::lastSendedScore, 0);
        EXPECT_EQ(OvGlobals::nameChanged, 0); // only the stored flag is set
        EXPECT_EQ(prefs().getString("PlayerName"), "Player");
        // The fallback of -1 makes a missing key fail here, where a fallback of 0 would hide it.
        EXPECT_EQ(prefs().getInt("Gold", -1), 0);
        EXPECT_EQ(prefs().getInt("PlayerLastSendedScore", -1), 0);
        EXPECT_EQ(prefs().getInt("NameChanged", -1), 1);
        EXPECT_EQ(prefs().getString("PlayerNameHash"), nameDigest("Player"));
        EXPECT_EQ(prefs().getString("SystemHash"), scoreDigest("0", "0"));
        EXPECT_EQ(prefs().getString("SystemHash2"), goldDigest("0"));
    }

    // A stored profile that passes: "Ann", best 42, sent 42.
    void saveValidProfile() {
        // Load has to come first: it uses up the silent reset of an empty store, which would
        // otherwise wipe the values saved below.
        ASSERT_EQ(Sys::Load(), 0);
        OvGlobals::playerName = "Ann";
        Sys::SaveName();
        Sys::SaveCoin(42);
        // Comes after SaveCoin because it copies the best score to the last sent one and renews
        // the digest over both.
        Sys::SaveSendScore();
    }
};

TEST_F(SysProfileTest, FirstLoadOnAnEmptyStoreResetsAndTheNextChangesOnlyTheCounter) {
    EXPECT_EQ(Sys::Load(), 0);
    EXPECT_EQ(prefs().getInt("counter"), 1);
    expectResetProfile();

    auto before = profileKeys();
    EXPECT_EQ(Sys::Load(), 0);
    auto after = profileKeys();
    EXPECT_EQ(after["counter"], "2");
    // The counter is checked on its own above and taken out of both maps, so that the rest can be
    // compared as a whole.
    before.erase("counter");
    after.erase("counter");
    EXPECT_EQ(before, after);
    EXPECT_EQ(OvGlobals::nameChanged, 1); // now read back from the store
}

// The menu shows "HiScore", the score screen "Gold": after a reset (21 in
// the menu, 3 on the score screen after the next run, before) and for a
// store of an older version that raised only "HiScore", one best.
TEST_F(SysProfileTest, AfterTheCheckTheMenusBestIsTheProfilesBest) {
    // One stored profile and the best score that Load must leave in OvGlobals, "Gold" and
    // "HiScore" alike.
    struct Case {
        const char* name;
        bool tampered;
        std::int32_t hiScore;
        std::int32_t gold;
        std::int32_t best;
    };
    // "Gold" decides, whichever value is larger: a "HiScore" of 21 drops to 3, and one of 2 rises
    // to 9.
    const Case cases[] = {
        {"reset: a hand-edited best", true, 21, 40, 0},
        {"verified, the menu's best ahead", false, 21, 3, 3},
        {"verified, the menu's best behind", false, 2, 9, 9},
        {"verified and equal", false, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().deleteAll();
        // Marks the store as loaded before. Without it Load would reset the profile silently and
        // the tampered case would give 0.
        prefs().setInt("counter", 5);
        prefs().setString("PlayerName", "Ann");
        prefs().setString("PlayerNameHash", nameDigest("Ann"));
        prefs().setInt("PlayerLastSendedScore", 0);
        prefs().setInt("Gold", c.gold);
        // A tampered row signs a neighbouring value: "Gold" holds 40 while both digests are made
        // for 39.
        const std::int32_t digested = c.tampered ? c.gold - 1 : c.gold;
        prefs().setString("SystemHash2", goldDigest(std::to_string(digested)));
        prefs().setString("SystemHash", scoreDigest(std::to_string(digested), "0"));
        prefs().setInt("HiScore", c.hiScore);
        EXPECT_EQ(Sys::Load(), c.tampered ? 1 : 0);
        EXPECT_EQ(OvGlobals::bestScore, c.best);
        EXPECT_EQ(prefs().getInt("Gold"), c.best);
        EXPECT_EQ(prefs().getInt("HiScore"), c.best);
        // And the profile still verifies with it.
        EXPECT_EQ(Sys::Load(), 0);
    }
    // No score keeper yet (a first start): nothing is made for it.
    prefs().deleteAll();
    (void)Sys::Load();
    EXPECT_FALSE(prefs().hasKey("HiScore"));
}

TEST_F(SysProfileTest, TheLoadCounterStopsAtTheLargestInt) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    prefs().setInt("counter", kMax - 1);
    // The first pass goes from kMax - 1 to kMax, the other two must stay there. The results are
    // not looked at, as the store starts with a counter but no digests.
    for (int i = 0; i < 3; ++i) {
        Sys::Load(); // a wrap would be undefined behaviour (the sanitizer build aborts)
        EXPECT_EQ(prefs().getInt("counter"), kMax);
    }
    EXPECT_EQ(Sys::Load(), 0) << "a counter at its end still reads as a later call";
}

TEST_F(SysProfileTest, TheShippedSaltsGiveTheseDigests) {
    // Stored digests are checked against the salts: they must never change.
    EXPECT_EQ(Sys::Load(), 0);
    // Written out instead of computed with the helpers, which would follow a changed salt and
    // still pass.
    EXPECT_EQ(prefs().getString("PlayerNameHash"), "d284db0226ccc0adfebe4913fb5e7e11");
    EXPECT_EQ(prefs().getString("SystemHash"), "020063ecd6a9644b187a9f162dc27937");
    EXPECT_EQ(prefs().getString("SystemHash2"), "6237350710bda9ce4d042ec8ad0470a0");
}

TEST_F(SysProfileTest, AValidProfileLoadsAsStored) {
    saveValidProfile();
    // The statics are spoiled first, so the values expected below can only have come from the
    // store.
    OvGlobals::playerName = "someone else";
    OvGlobals::bestScore = OvGlobals::lastSendedScore = OvGlobals::nameChanged = 0;
    EXPECT_EQ(Sys::Load(), 0);
    EXPECT_EQ(OvGlobals::playerName, "Ann");
    EXPECT_EQ(OvGlobals::bestScore, 42);
    EXPECT_EQ(OvGlobals::lastSendedScore, 42);
    EXPECT_EQ(OvGlobals::nameChanged, 1);
}

// One change made to a valid profile. The name also becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Tamper {
    const char* name;
    std::function<void(engine::PreferencesStore&)> change;
};

// GoogleTest finds this by argument lookup, so it has to stay in Tamper's namespace. Without it a
// failing case would be shown as raw bytes.
void PrintTo(const Tamper& t, std::ostream* os) {
    *os << t.name;
}

class SysTamperTest : public SysProfileTest, public ::testing::WithParamInterface<Tamper> {};

// The snapshot taken before the change guards against a case that alters nothing, for example an
// upper-cased digest that happens to have no letters.
TEST_P(SysTamperTest, AnyChangedValueOrDigestResetsEverythingAndReportsIt) {
    saveValidProfile();
    const auto before = profileKeys();
    GetParam().change(prefs());
    ASSERT_NE(profileKeys(), before); // the case really changes something
    EXPECT_EQ(Sys::Load(), 1);
    expectResetProfile();
    EXPECT_EQ(Sys::Load(), 0); // the reset left a consistent profile
}

INSTANTIATE_TEST_SUITE_P(EachValueAndDigest, SysTamperTest,
                         ::testing::Values(Tamper{"Gold",
                                                  [](auto& p) {
                                                      // Both score digests were made for a best of 42.
                                                      p.setInt("Gold", 43);
                                                  }},
                                           Tamper{"PlayerLastSendedScore",
                                                  [](auto& p) {
                                                      // Only "SystemHash" covers this value: it was made
                                                      // over "4242" and would now need "4241".
                                                      p.setInt("PlayerLastSendedScore", 41);
                                                  }},
                                           Tamper{"PlayerName",
                                                  [](auto& p) {
                                                      p.setString("PlayerName", "Bob");
                                                  }},
                                           Tamper{"PlayerNameHashUppercase",
                                                  [](auto& p) {
                                                      p.setString("PlayerNameHash", upper(nameDigest("Ann")));
                                                  }},
                                           Tamper{"SystemHashUppercase",
                                                  [](auto& p) {
                                                      p.setString("SystemHash",
                                                                  upper(scoreDigest("42", "42")));
                                                  }},
                                           Tamper{"SystemHash2Uppercase",
                                                  [](auto& p) {
                                                      p.setString("SystemHash2", upper(goldDigest("42")));
                                                  }},
                                           Tamper{"PlayerNameHashDeleted",
                                                  [](auto& p) {
                                                      // A missing digest counts as a wrong one, not as a
                                                      // profile that has yet to be signed.
                                                      p.deleteKey("PlayerNameHash");
                                                  }},
                                           Tamper{"SystemHashDeleted",
                                                  [](auto& p) {
                                                      p.deleteKey("SystemHash");
                                                  }},
                                           Tamper{"SystemHash2Deleted",
                                                  [](auto& p) {
                                                      p.deleteKey("SystemHash2");
                                                  }},
                                           Tamper{"GoldStoredAsText",
                                                  [](auto& p) {
                                                      // The digits are the same and the digests still fit
                                                      // 42, but the type differs: an int must be stored
                                                      // under this key.
                                                      p.setString("Gold", "42");
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysProfileTest, TheFirstLoadEverReportsNothingEvenOverDamagedValues) {
    // There is no counter key here, so the mismatch below is wiped without being reported.
    prefs().setInt("Gold", 999);
    prefs().setString("SystemHash2", "not a digest");
    EXPECT_EQ(Sys::Load(), 0);
    expectResetProfile();
}

// SaveCoin renews the digest of "Gold" but not the one over both scores. A caller has to follow it
// with SaveSendScore, or the next Load gives 1 and the new best is lost.
TEST_F(SysProfileTest, SaveCoinAloneLeavesTheScoreDigestStale) {
    saveValidProfile();
    Sys::SaveCoin(50);
    EXPECT_EQ(OvGlobals::bestScore, 50);
    EXPECT_EQ(prefs().getInt("Gold"), 50);
    // The first two checks pass; the score digest still covers 42 and 42.
    EXPECT_EQ(prefs().getString("SystemHash2"), goldDigest("50"));
    EXPECT_EQ(prefs().getString("PlayerNameHash"), nameDigest("Ann"));
    EXPECT_EQ(prefs().getString("SystemHash"), scoreDigest("42", "42"));
    EXPECT_EQ(Sys::Load(), 1);
    expectResetProfile();
}

TEST_F(SysProfileTest, SaveSendScoreAfterSaveCoinCoversTheValueTwice) {
    ASSERT_EQ(Sys::Load(), 0);
    Sys::SaveCoin(1234);
    Sys::SaveSendScore();
    EXPECT_EQ(OvGlobals::lastSendedScore, 1234);
    EXPECT_EQ(prefs().getInt("PlayerLastSendedScore"), 1234);
    // The joined text is spelled out here, so the test does not lean on scoreDigest for the order
    // and the missing separator.
    EXPECT_EQ(prefs().getString("SystemHash"), MD5::MD5Sum("12341234" + settings().scoreSalt));
    EXPECT_EQ(Sys::Load(), 0);
    EXPECT_EQ(OvGlobals::bestScore, 1234);
    EXPECT_EQ(OvGlobals::lastSendedScore, 1234);
}

TEST_F(SysProfileTest, NamesAreDigestedAsUtf8AndNegativeValuesWithTheirSign) {
    ASSERT_EQ(Sys::Load(), 0);
    const std::string name = "Zo\xC3\xAB \xE6\xB5\x8B"; // "Zoë 测"
    OvGlobals::playerName = name;
    Sys::SaveName();
    EXPECT_EQ(OvGlobals::nameChanged, 1);
    EXPECT_EQ(prefs().getInt("NameChanged"), 1);
    // The name's eight bytes and the salt go through the byte overload of MD5Sum, which must agree
    // with the stored digest.
    std::vector<std::uint8_t> bytes(name.begin(), name.end());
    bytes.insert(bytes.end(), settings().nameSalt.begin(), settings().nameSalt.end());
    EXPECT_EQ(prefs().getString("PlayerNameHash"), MD5::MD5Sum(bytes));

    Sys::SaveCoin(-15);
    Sys::SaveSendScore();
    EXPECT_EQ(prefs().getString("SystemHash2"), MD5::MD5Sum("-15" + settings().goldSalt));
    // The minus sign is part of the text both times, giving "-15-15".
    EXPECT_EQ(prefs().getString("SystemHash"), MD5::MD5Sum("-15-15" + settings().scoreSalt));
    EXPECT_EQ(Sys::Load(), 0);
    EXPECT_EQ(OvGlobals::playerName, name);
    EXPECT_EQ(OvGlobals::bestScore, -15);
}

// SaveSendScore writes "PlayerName" but leaves its digest alone, so a changed name needs SaveName
// as well. Here the digest still belongs to "Player" while the store says "Cy".
TEST_F(SysProfileTest, SaveSendScoreStoresTheNameButNotItsDigest) {
    ASSERT_EQ(Sys::Load(), 0);
    OvGlobals::playerName = "Cy";
    Sys::SaveSendScore();
    EXPECT_EQ(prefs().getString("PlayerName"), "Cy");
    EXPECT_EQ(prefs().getString("PlayerNameHash"), nameDigest("Player"));
    EXPECT_EQ(Sys::Load(), 1); // the name was never saved with SaveName
}

} // namespace
