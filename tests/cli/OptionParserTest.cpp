/*
 * Runs a command-line parser on a small made-up program and checks what it accepts, rewrites and
 * refuses. Options report through callbacks that write into the Program which owns the parser, so
 * a test parses first and then reads that same object. Expansion is checked apart from parsing, as
 * a list of words in and a list of words out. Mistakes surface as std::invalid_argument, whose
 * text is compared whole.
 */
#include "cli/OptionParser.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::cli {
namespace {

using Words = std::vector<std::string>;

// A small program: a flag, two options sharing a start, and a command with
// a command beneath it, as the server's moderation will have.
struct Program {
    OptionParser parser{"program"};
    bool quiet = false;
    Words read; // "name=value" of each option read, in order
    bool admin = false;
    bool listHeld = false;

    // The callbacks capture this, so a Program has to be used where it was built.
    Program() {
        parser.flag("-q,--quiet", [this] { quiet = true; });
        parser.value("--db", [this](const std::string& v) { read.push_back("db=" + v); });
        // This name begins with all of "--db", so "--db" must win as an exact match, "--db-c" can
        // mean only this one, and "--d" fits three names.
        parser.value("--db-connections",
                     [this](const std::string& v) { read.push_back("db-connections=" + v); });
        parser.value("--data", [this](const std::string& v) { read.push_back("data=" + v); });
        CLI::App& a = parser.subcommand("admin");
        a.callback([this] { admin = true; });
        OptionParser::value(a, "--reason", [this](const std::string& v) { read.push_back("reason=" + v); });
        CLI::App& held = OptionParser::subcommand(a, "list-held");
        held.callback([this] { listHeld = true; });
        OptionParser::flag(held, "--all", [this] { read.emplace_back("all"); });
    }
};

// Only std::invalid_argument is turned into text; another exception type escapes and fails the
// test. The closing "(accepted)" makes an unexpected success show up as a mismatch.
std::string refusal(const Words& args) {
    Program p;
    try {
        p.parser.parse(args);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(OptionParserTest, TheExpansionCLI11ReadsNamesEveryOptionInFullAndSplitsValuesOff) {
    struct Case {
        Words args;
        Words words;
    };
    // A value is split off at the first "=", so "--db=a=b" carries "a=b", and "--db=" still yields
    // a word for its value. Unknown names stay exactly as typed, and nothing after "--" is
    // expanded.
    const std::vector<Case> cases{
        {{"--qu", "--db=a=b", "--db-c", "3"}, {"--quiet", "--db", "a=b", "--db-connections", "3"}},
        {{"--db="}, {"--db", ""}},
        {{"--db", "--quiet"}, {"--db", "--quiet"}},
        {{"--dat", "-q"}, {"--data", "-q"}},
        {{"--what=3", "stray", "-x"}, {"--what=3", "stray", "-x"}},
        {{"--", "--qu"}, {"--", "--qu"}},
        {{"admin", "--rea", "r", "list-held", "--al", "--db=f"},
         {"admin", "--reason", "r", "list-held", "--all", "--db", "f"}},
        // Outside "admin", its options are unknown.
        {{"--rea", "list-held"}, {"--rea", "list-held"}},
    };
    for (const Case& c : cases) {
        Program p;
        EXPECT_EQ(p.parser.expand(c.args), c.words) << c.args.front();
    }
}

TEST(OptionParserTest, OptionsActInTheOrderGiven) {
    Program p;
    // A repeated option is neither merged nor refused: both "--db" values reach the callback, with
    // "--data" between them. "--db=" counts as a value given, unlike a bare "--db" at the end.
    p.parser.parse({"--db", "a", "--data=x", "--db=", "-q"});
    EXPECT_EQ(p.read, (Words{"db=a", "data=x", "db="}));
    EXPECT_TRUE(p.quiet);
    EXPECT_FALSE(p.admin);
}

TEST(OptionParserTest, ACommandReadsItsOwnOptionsAndThoseAboveIt) {
    Program p;
    // "--db" and "--reason" follow "list-held" yet belong to levels above it, so lookup has to
    // climb from the innermost command.
    p.parser.parse({"--db-conn=2", "admin", "list-held", "--db", "board.db", "--reason", "spam", "--all"});
    EXPECT_TRUE(p.admin);
    EXPECT_TRUE(p.listHeld);
    EXPECT_EQ(p.read, (Words{"db-connections=2", "db=board.db", "reason=spam", "all"}));
}

TEST(OptionParserTest, MistakesAreNamedAsTyped) {
    // "--qui=1" is explained by its full name but quoted as typed. In "-qx" the q is taken as the
    // flag, and only the leftover "-x" is refused.
    const std::vector<std::pair<Words, std::string>> cases{
        {{"--d", "x"}, "ambiguous option '--d': --db, --db-connections, --data"},
        {{"--quiet=yes"}, "--quiet takes no value, not '--quiet=yes'"},
        {{"--qui=1"}, "--quiet takes no value, not '--qui=1'"},
        {{"--db"}, "--db needs a value"},
        {{"--what"}, "unknown option '--what' (see --help)"},
        {{"--=x"}, "unknown option '--=x' (see --help)"},
        {{"-qx"}, "unknown option '-x' (see --help)"},
        {{"stray"}, "unknown option 'stray' (see --help)"},
        {{"--", "--quiet"}, "unknown option '--quiet' (see --help)"},
        {{"--", "--"}, "unknown option '--' (see --help)"},
        {{"list-held"}, "unknown option 'list-held' (see --help)"},
        {{"admin", "list-held", "extra"}, "unknown option 'extra' (see --help)"},
        {{"--reason", "r"}, "unknown option '--reason' (see --help)"},
    };
    for (const auto& [args, message] : cases) {
        EXPECT_EQ(refusal(args), message) << args.front();
    }
    EXPECT_EQ(refusal({"--"}), "(accepted)") << "a lone -- ends the options and leaves nothing";
}

TEST(OptionParserTest, AnErrorInAnOptionsOwnCheckReachesTheCaller) {
    OptionParser parser("program");
    parser.value("--n", [](const std::string& v) { throw std::invalid_argument("--n refuses '" + v + "'"); });
    EXPECT_THROW(
        {
            try {
                // The inner catch compares the text and rethrows, so that EXPECT_THROW can still
                // check the type.
                parser.parse({"--n=7"});
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "--n refuses '7'");
                throw;
            }
        },
        std::invalid_argument);
}

TEST(OptionParserTest, LongNamesAreListedInTheOrderDeclared) {
    Program p;
    // Short names are left out, and so are the options of "admin" and "list-held".
    EXPECT_EQ(p.parser.longNames(), (Words{"--quiet", "--db", "--db-connections", "--data"}));
}

} // namespace
} // namespace glintway::cli
