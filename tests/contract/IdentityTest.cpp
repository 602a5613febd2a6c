/*
 * Pins down the texts by which runs, boards, players and tickets are known: their encoding, their
 * shape, the dates within them and the fingerprint of a run. Most tests walk a table of cases,
 * naming the failing one in the message. Board names are checked both as text and against the
 * clock, since dates and ISO weeks decide which board a run counts on. The fingerprint tests edit
 * copies of one sample run and ask whether its identity survives.
 */
#include "contract/Base64Url.hpp"
#include "contract/BoardName.hpp"
#include "contract/Identifiers.hpp"
#include "contract/RunFingerprint.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glintway {
namespace {

TEST(Base64UrlTest, EveryLengthRoundTripsAndEachTextIsTheOnlyOneOfItsBytes) {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 40; ++n) {
        const std::string text = Base64Url::encode(bytes);
        // Rounds bytes * 4 / 3 up, as there is no padding: 1 byte gives 2 characters, 2 give 3, 3
        // give 4.
        EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
        EXPECT_EQ(Base64Url::decode(text).value(), bytes);
        // The cast wraps at 256, so the bytes run 251, 32, 69 and so on, and lengths 0 to 39 are
        // tried.
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 251));
    }
    // The alphabet's last two letters stand for 62 and 63.
    EXPECT_EQ(Base64Url::encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
}

TEST(Base64UrlTest, OnlyTheStrictFormIsRead) {
    struct Case {
        const char* text;
        const char* says;
    };
    // One character left over holds 6 bits, too few for a byte. "AB" holds 12 bits for one byte,
    // and the 4 spare ones are 0001; accepting them would give that byte a second text beside
    // "AA". Positions in messages count from 1.
    const Case cases[] = {
        {"A", "cannot end a group"}, {"AAAAA", "cannot end a group"}, {"AB+/", "character 3"},
        {"AB==", "character 3"},     {"AB C", "character 3"},         {"AB", "bits beyond the data"},
    };
    for (const Case& c : cases) {
        const auto r = Base64Url::decode(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().code, "bad_text");
        EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
    }
    EXPECT_TRUE(Base64Url::isAlphabet("Az09-_"));
    EXPECT_FALSE(Base64Url::isAlphabet(""));
    EXPECT_FALSE(Base64Url::isAlphabet("a=b"));
}

TEST(IdentifiersTest, IdsAndTokensHaveTheServersShape) {
    EXPECT_TRUE(Identifiers::isId("0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b"));
    // The faults are, after the empty text, capitals, a missing last digit, an underscore for a
    // dash, and a "g" that is no hex digit.
    for (const char* bad : {"", "0F8E4C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B", "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5",
                            "0f8e4c2a_1b3d-4e5f-8a9b-0c1d2e3f4a5b", "0f8e4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5g"}) {
        EXPECT_FALSE(Identifiers::isId(bad)) << bad;
    }
    // 43 characters is the unpadded length of 32 bytes. Only length and alphabet count here: 43
    // times "x" passes, though its last character has spare bits set, which decode refuses.
    const std::string token(43, 'x');
    EXPECT_TRUE(Identifiers::isToken(token));
    EXPECT_FALSE(Identifiers::isToken(token + "x"));
    EXPECT_FALSE(Identifiers::isToken(std::string(42, 'x') + "="));
    // A ticket fits the record's field and has the token's shape.
    static_assert(Identifiers::kTicketLength <= RunRecord::kMaxTicketBytes);
    EXPECT_TRUE(Identifiers::isTicket("q7Vh3w-K_0sJb2xZ4Lm9aAq7Vh3w-K_0sJb2xZ4Lm9a"));
    // Made of allowed letters but only 22 characters long; the next has the right length and a
    // wrong letter.
    EXPECT_FALSE(Identifiers::isTicket("q7Vh3w-K_0sJb2xZ4Lm9aA"));
    EXPECT_FALSE(Identifiers::isTicket(std::string(42, 'x') + "/"));
}

TEST(BoardNameTest, BoardsTheirModesAndDays) {
    struct Case {
        const char* text;
        bool valid;
        BoardName::Kind kind;
        RunRecord::Mode mode;
    };
    // The kind and mode of an invalid row are fillers that are not compared. 2027 is no leap year,
    // so its 29 February is refused, and numbers must keep their leading zeros.
    const Case cases[] = {
        {"colours", true, BoardName::Kind::colours, RunRecord::Mode::colours},
        {"shapes", true, BoardName::Kind::shapes, RunRecord::Mode::shapes},
        {"daily-2027-01-02", true, BoardName::Kind::daily, RunRecord::Mode::colours},
        {"daily-2027-02-29", false, {}, {}},
        {"daily-1999-12-31", false, {}, {}},
        {"daily-2027-1-02", false, {}, {}},
        {"colours-week-2027-W01", true, BoardName::Kind::weekly, RunRecord::Mode::colours},
        {"shapes-week-2026-W53", true, BoardName::Kind::weekly, RunRecord::Mode::shapes},
        {"colours-week-2027-W53", false, {}, {}}, // 2027 has 52 ISO weeks
        {"colours-week-2027-W00", false, {}, {}},
        {"colours-week-2027-w01", false, {}, {}},
        {"colours-week-2027-W1", false, {}, {}},
        {"daily-week-2027-W01", false, {}, {}},
        {"colours-week-1999-W10", false, {}, {}},
        {"Colours", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto b = BoardName::parse(c.text);
        ASSERT_EQ(b.has_value(), c.valid) << c.text;
        if (b) {
            EXPECT_EQ(b->kind(), c.kind);
            EXPECT_EQ(b->mode(), c.mode);
            // A parsed name gives back exactly the text it came from.
            EXPECT_EQ(b->text(), c.text);
        }
    }
    EXPECT_EQ(BoardName::dailyOf("2027-01-02").date(), "2027-01-02");
    EXPECT_EQ(RunRecord::modeName(RunRecord::Mode::shapes), std::string("shapes"));
    EXPECT_EQ(RunRecord::modeNamed("colours"), RunRecord::Mode::colours);
    // "daily" is a kind of board, not a mode; a daily board is played in colours.
    EXPECT_EQ(RunRecord::modeNamed("daily"), std::nullopt);
}

TEST(BoardNameTest, ADayTakesRunsFromItsStartUntilTheGraceAfterItsEnd) {
    using namespace std::chrono;
    const BoardName day = BoardName::dailyOf("2027-01-02");
    const auto start = BoardName::startOf("2027-01-02");
    EXPECT_EQ(BoardName::dateOf(start), "2027-01-02");
    EXPECT_EQ(BoardName::dateOf(start - seconds(1)), "2027-01-01");
    EXPECT_FALSE(day.takesRunsAt(start - seconds(1)));
    EXPECT_TRUE(day.takesRunsAt(start));
    // The end is exclusive: the last second of the grace still counts, the moment it runs out does
    // not.
    EXPECT_TRUE(day.takesRunsAt(start + days(1) + BoardName::kDailyGrace - seconds(1)));
    EXPECT_FALSE(day.takesRunsAt(start + days(1) + BoardName::kDailyGrace));
}

TEST(BoardNameTest, WeeksAreIsoWeeksInUtcAroundNewYearToo) {
    using namespace std::chrono;
    struct Case {
        const char* date;
        const char* week;
    };
    // ISO weeks start on Monday; week 1 holds the year's first Thursday.
    const Case cases[] = {
        {"2026-12-31", "2026-W53"}, {"2027-01-03", "2026-W53"}, {"2027-01-04", "2027-W01"},
        {"2024-12-30", "2025-W01"}, {"2025-12-28", "2025-W52"}, {"2027-03-10", "2027-W10"},
        {"2021-01-03", "2020-W53"}, {"2020-12-31", "2020-W53"},
    };
    for (const Case& c : cases) {
        const auto day = BoardName::startOf(c.date);
        EXPECT_EQ(BoardName::weekOf(day), c.week) << c.date;
        // A minute before midnight must give the same week as the day's start.
        EXPECT_EQ(BoardName::weekOf(day + hours(23) + minutes(59)), c.week) << c.date;
        // weekOf and startOfWeek have to agree: the Monday found lies on or before the day and
        // less than a week back. For 2027-01-03, a Sunday, it is 2026-12-28, six days earlier and
        // in the old year.
        const auto monday = BoardName::startOfWeek(c.week);
        EXPECT_EQ(weekday{floor<days>(monday)}, Monday) << c.week;
        EXPECT_LE(monday, day) << c.week;
        EXPECT_GT(monday + weeks{1}, day) << c.week;
    }
    // The week turns at Monday midnight UTC, not a second before.
    const auto monday = BoardName::startOfWeek("2027-W10");
    EXPECT_EQ(BoardName::weekOf(monday - seconds(1)), "2027-W09");
    EXPECT_EQ(BoardName::weekOf(monday), "2027-W10");
    EXPECT_EQ(BoardName::dateOf(monday), "2027-03-08");
}

TEST(BoardNameTest, AnAllTimeRunCountsOnTheWeekItIsAcceptedInAndWeeksTakeNoRunsOfTheirOwn) {
    using namespace std::chrono;
    const auto t = BoardName::startOf("2027-01-03") + hours(23); // Sunday of 2026-W53
    EXPECT_EQ(BoardName::parse("colours")->weekBoardAt(t)->text(), "colours-week-2026-W53");
    // One hour past Sunday 23:00 is Monday midnight, so the run moves to the new week and the new
    // year.
    EXPECT_EQ(BoardName::parse("shapes")->weekBoardAt(t + hours(1))->text(), "shapes-week-2027-W01");
    EXPECT_FALSE(BoardName::dailyOf("2027-01-03").weekBoardAt(t));
    const BoardName week = BoardName::weeklyOf(RunRecord::Mode::colours, "2026-W53");
    EXPECT_EQ(week.week(), "2026-W53");
    EXPECT_FALSE(week.weekBoardAt(t));
    // Refused even though t lies within that very week; weekly boards are filled only through the
    // all-time ones.
    EXPECT_FALSE(week.takesRunsAt(t));
    EXPECT_TRUE(BoardName::parse("colours")->takesRunsAt(t));
    // Building a board from a week that does not exist throws, whereas parse reports the same
    // mistake as an empty result.
    EXPECT_THROW((void)BoardName::weeklyOf(RunRecord::Mode::shapes, "2027-W53"), std::invalid_argument);
}

// The known fingerprint below rests on this seed, these input steps and the default mode; changing
// one of them changes it.
RunRecord sample() {
    RunRecord r;
    r.gameVersion = "1.0.0";
    r.seed = 42;
    r.inputs = {{3, RunRecord::InputKind::press}, {130, RunRecord::InputKind::key}};
    r.score = 1;
    r.steps = 400;
    return r;
}

TEST(RunFingerprintTest, ARunIsWhatItDoesPressAndKeyAlike) {
    const RunRecord a = sample();
    const std::string fa = RunFingerprint::of(a);
    // Known value: stored fingerprints must not change between builds.
    EXPECT_EQ(fa, "play:e3da1b5573d954265d3a6633467a2b7e354a543b2e52473ed692f4a0a566c6be");
    EXPECT_TRUE(RunFingerprint::isCurrent(fa));

    // edit is a plain function pointer, so its lambdas capture nothing and work only on the record
    // passed in.
    struct Case {
        const char* what;
        void (*edit)(RunRecord&);
        bool same;
    };
    // The rows that keep the fingerprint change claims, labels or the device used; the others
    // change the seed, the mode or the inputs themselves.
    const Case cases[] = {
        {"a key for a press and a press for a key",
         [](RunRecord& r) {
             r.inputs[0].kind = RunRecord::InputKind::key;
             r.inputs[1].kind = RunRecord::InputKind::press;
         },
         true},
        {"another claimed score and length", [](RunRecord& r) { r.score = 9, r.steps = 900; }, true},
        {"another game version, ticket and flags",
         [](RunRecord& r) {
             r.gameVersion = "9.9.9";
             r.ticket = "abc";
             r.autoplayed = true;
         },
         true},
        {"an input a step later", [](RunRecord& r) { r.inputs[1].step = 131; }, false},
        {"one input more",
         [](RunRecord& r) {
             r.inputs.push_back({200, RunRecord::InputKind::press});
         },
         false},
        {"a run left instead of missed",
         [](RunRecord& r) {
             // Press and key count alike, but an end does not pass for either, and leaving it out
             // gives another run.
             r.inputs.push_back({400, RunRecord::InputKind::end});
         },
         false},
        {"another seed", [](RunRecord& r) { r.seed = 43; }, false},
        {"the other mode", [](RunRecord& r) { r.mode = RunRecord::Mode::shapes; }, false},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh copy, so changes do not pile up from row to row.
        RunRecord b = a;
        c.edit(b);
        EXPECT_EQ(RunFingerprint::of(b) == fa, c.same) << c.what;
    }
    // What servers stored before is told apart from the current form.
    EXPECT_FALSE(RunFingerprint::isCurrent("seed:42"));
    // Its 64 hex digits look like those of a current fingerprint; the word before the colon is
    // what differs.
    EXPECT_FALSE(
        RunFingerprint::isCurrent("inputs:d37231d8be43881db50d6f8b9b0f8408df59099fe36fcdbaae6ec533871b9e7f"));
}

} // namespace
} // namespace glintway
