/*
 * Checks how a loaded id/value text table answers lookups: placeholder formatting, escape
 * handling, missing and repeated ids, and the published instance. The fixture tests hand rows to
 * TxtComplete, ask Get for texts, and search the test world's log where a problem is only reported
 * there. Get treats an empty argument list and no arguments at all differently, since only the
 * first goes through formatting. TxtComplete also sets the shared Instance pointer, which stays
 * valid only as long as the published storage lives.
 */
#include "localisation/GTXTStorageLoc.hpp"
#include "localisation/TXTFactory.hpp"
#include "tests/TestWorld.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using glintway::GTXT;
using glintway::GTXTStorageLoc;
using Loc = glintway::TXTFactory::TXTloc;
using Args = std::optional<std::vector<std::string>>;

namespace {

std::vector<std::unique_ptr<GTXT>> rows(std::vector<std::pair<std::string, std::string>> pairs) {
    std::vector<std::unique_ptr<GTXT>> out;
    for (auto& [id, val] : pairs) {
        auto row = std::make_unique<Loc>();
        row->id = id;
        row->val = val;
        out.push_back(std::move(row));
    }
    return out;
}

class StorageLocTest : public engine::TestWorld {
protected:
    void load(std::vector<std::pair<std::string, std::string>> pairs) {
        storage.TxtComplete(rows(std::move(pairs)));
    }

    // GoogleTest builds a new fixture for each test, so no table carries over from one test to the
    // next.
    GTXTStorageLoc storage;
};

TEST_F(StorageLocTest, ReorderedPlaceholdersTakeTheirArguments) {
    load({{"share_desc", "{1}: my best is {0}, beat {1} if you can"}});
    EXPECT_EQ(storage.Get("share_desc", {"1 234", "Glintway"}),
              "Glintway: my best is 1 234, beat Glintway if you can");
    EXPECT_EQ(storage.Get("share_desc", Args(std::vector<std::string>{"0", "T"})),
              "T: my best is 0, beat T if you can");
}

struct FormatCase {
    const char* name;
    std::string val;
    // nullopt asks for the text without formatting; an engaged but empty list still formats, so {{
    // becomes {.
    Args objs;
    std::string want;
    // GoogleTest finds PrintTo by argument-dependent lookup and prints the case name instead of
    // the struct's bytes.
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

// Uses WithParamInterface because the storage fixture already is a ::testing::Test, and
// TestWithParam would bring in a second one.
class GetFormats : public StorageLocTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(GetFormats, Text) {
    const FormatCase& c = GetParam();
    load({{"k", c.val}});
    EXPECT_EQ(storage.Get("k", c.objs), c.want);
}

const std::vector<std::string> none{};

// In {{best}} {{{{ each doubled brace collapses to one, giving {best} {{. The indices in
// {01}-{000} are read as the numbers 1 and 0, so the arguments a, b come out as b-a.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetFormats,
    ::testing::Values(
        FormatCase{"DoubledBracesWithEmptyList", "{{best}} {{{{", none, "{best} {{"},
        FormatCase{"DoubledBracesWithoutArgsStayAsWritten", "{{best}}", std::nullopt, "{{best}}"},
        FormatCase{"PlaceholderWithoutArgsStaysAsWritten", "{0} and {", std::nullopt, "{0} and {"},
        FormatCase{"BackslashNIsALineBreak", "two\\nlines", std::nullopt, "two\nlines"},
        FormatCase{"BackslashNFormattedToo", "{0}\\n{1}", std::vector<std::string>{"a", "b"}, "a\nb"},
        FormatCase{"ArgumentsAreNotReparsed", "[{0}]", std::vector<std::string>{"{1} }{"}, "[{1} }{]"},
        FormatCase{"LeadingZerosInAnIndex", "{01}-{000}", std::vector<std::string>{"a", "b"}, "b-a"},
        FormatCase{"UnusedArgumentsAreFine", "plain", std::vector<std::string>{"x", "y"}, "plain"},
        FormatCase{"Utf8Text", "我在《{1}》拿下了{0}分", std::vector<std::string>{"1 234", "閃光之路"},
                   "我在《閃光之路》拿下了1 234分"},
        FormatCase{"EmptyText", "", none, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Lang passes an empty list, so these must fail loudly rather than show garbage.
TEST_F(StorageLocTest, PlaceholdersThatDoNotFitThrow) {
    struct Bad {
        std::string val;
        std::vector<std::string> objs;
    };
    // The texts fail for different reasons: an index past the end of the list, a brace without its
    // partner, a name where a number is needed. In ok}}} the first two braces make one literal }
    // and the third stands alone.
    const std::vector<Bad> bad{
        {"{0}", {}},
        {"{1}", {"only one"}},
        {"{2} {0}", {"a", "b"}},
        {"lone { brace", {}},
        {"lone } brace", {}},
        {"{", {}},
        {"}", {}},
        {"{name}", {}},
        {"{0", {"a"}},
        {"ok}}}", {}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.val);
        // A new storage for each text, so that k can only mean this one.
        GTXTStorageLoc s;
        s.TxtComplete(rows({{"k", b.val}}));
        EXPECT_THROW((void)s.Get("k", Args(b.objs)), std::runtime_error);
    }
}

// Only "{N}" fields are formatted: fmt's own options let a table text pad one
// field to a gigabyte ("{0:999999999}"), and "{}" would number arguments itself.
TEST_F(StorageLocTest, FieldsOtherThanAnIndexAreRefused) {
    for (const char* val :
         {"{0:999999999}{0:999999999}", "{0:>3}", "{0:.1}", "{}", "{ 0}", "{0 }", "{-1}", "{0}{1:}"}) {
        SCOPED_TRACE(val);
        GTXTStorageLoc s;
        s.TxtComplete(rows({{"k", val}}));
        // fmt::format_error derives from std::runtime_error, so a handler for the latter sees
        // these refusals too.
        EXPECT_THROW((void)s.Get("k", {"x", "y"}), fmt::format_error);
        EXPECT_EQ(s.Get("k"), val) << "without arguments the text stays as written";
    }
    // A doubled brace is literal text, so {{0:9}} comes out as {0:9} and is not refused as a field
    // with options.
    load({{"k", "{{0:9}} {1}{0}"}});
    EXPECT_EQ(storage.Get("k", {"a", "b"}), "{0:9} ba");
}

TEST_F(StorageLocTest, FormatErrorNamesTheId) {
    load({{"broken_label", "{0}"}});
    try {
        (void)storage.Get("broken_label", {});
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("broken_label"), std::string::npos) << e.what();
    }
}

TEST_F(StorageLocTest, MissingIdIsLoggedAndReturnedUnformatted) {
    load({{"title", "Glintway"}});
    // The id comes back as it was asked for, although an argument was passed; formatting it would
    // show x in place of {0}.
    EXPECT_EQ(storage.Get("nope_{0}", {"x"}), "nope_{0}");
    EXPECT_TRUE(world().log().contains("Not found loc string for id = nope_{0}"));
    EXPECT_EQ(storage.Get("", std::nullopt), "");
    EXPECT_TRUE(world().log().contains("Not found loc string for id = "));
}

TEST_F(StorageLocTest, DuplicateIdKeepsTheFirstRowAndIsLogged) {
    load({{"a", "first"}, {"b", "bee"}, {"a", "second"}, {"a", "third"}});
    EXPECT_EQ(storage.Get("a"), "first");
    EXPECT_EQ(storage.Get("b"), "bee");
    EXPECT_EQ(storage.mDataDic.size(), 2u);
    // Three rows with the id a must give two lines, one for each row after the first.
    std::size_t dupLines = 0;
    for (const auto& e : world().log().entries()) {
        dupLines += e.text == "Found DUPLICATE id: a" ? 1 : 0;
    }
    EXPECT_EQ(dupLines, 2u);
}

TEST_F(StorageLocTest, CompletionPublishesTheStorageAndDestructionWithdrawsIt) {
    // The fixture's storage already exists here, so construction alone does not publish.
    EXPECT_EQ(GTXTStorageLoc::Instance, nullptr);
    {
        GTXTStorageLoc s;
        s.TxtComplete({});
        EXPECT_EQ(GTXTStorageLoc::Instance, &s) << "an empty table still publishes";
    }
    EXPECT_EQ(GTXTStorageLoc::Instance, nullptr);
    load({{"x", "y"}});
    {
        // This storage was not completed, so its destructor has to leave Instance alone; an
        // unconditional clear would withdraw the fixture's table.
        GTXTStorageLoc other;
        (void)other;
    }
    EXPECT_EQ(GTXTStorageLoc::Instance, &storage) << "another storage's end leaves the published one";
}

TEST_F(StorageLocTest, RowsOfOtherTypesAreSkipped) {
    auto list = rows({{"a", "1"}});
    list.push_back(std::make_unique<GTXT>());
    storage.TxtComplete(std::move(list));
    EXPECT_EQ(storage.mDataDic.size(), 1u);
    EXPECT_EQ(storage.Get("a"), "1");
}

TEST(CleanStr, ReplacesEveryBackslashN) {
    // The literals are escaped: a\\nb is four characters in memory (a, backslash, n, b) and comes
    // back as three.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"no break", "no break"},
        {"a\\nb", "a\nb"},
        {"\\n\\n", "\n\n"},
        {"end\\n", "end\n"},
        {"\\\\n", "\\\n"},              // the second backslash and the n make the pair
        {"\\t \\N n\\", "\\t \\N n\\"}, // nothing else is an escape
        {"line\nalready", "line\nalready"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(GTXTStorageLoc::CleanStr(in), want) << in;
    }
}

} // namespace
