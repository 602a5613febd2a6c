/*
 * Checks how CommandLine::parse turns a list of argument strings into a CommandLine value, or
 * refuses it with std::invalid_argument. Accepted lines are checked field by field; refused ones
 * go through a helper that turns the exception into its text, so that a table can compare whole
 * messages. The lists hold no program name: the first element is already an argument. The final
 * test holds the help text and the parser's own list of option names against each other. The tests
 * share no state, so each can run alone and in any order.
 */
#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace glintway {
namespace {

using Args = std::vector<std::string>;

// Gives the refusal's text as a plain string for comparison. Only std::invalid_argument is caught:
// an exception of another type escapes to GoogleTest and fails the test.
std::string errorOf(const Args& args) {
    try {
        (void)CommandLine::parse(args);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    // Reached only when parse returned. No expected message has this text, so a line accepted by
    // mistake shows up as a mismatch.
    return "(accepted)";
}

TEST(CommandLineTest, NoArgumentsIsTheWindowedGameWithItsDefaults) {
    const CommandLine c = CommandLine::parse({});
    EXPECT_FALSE(c.help || c.version || c.headless || c.autoplay || c.noAds || c.persist || c.report ||
                 c.verbose);
    // The text options and the size are false here because none was given, which is not the same
    // as given but empty.
    EXPECT_FALSE(c.frames || c.runs || c.seed || c.lang || c.dataDir || c.screenshot || c.size || c.show ||
                 c.missAfter || c.missAfterMax);
}

TEST(CommandLineTest, EveryFlagIsRead) {
    // The help and version flags do not cut the parse short: the options after them are still
    // read. --screenshot is left out because it is refused beside --headless. The seed is 2^64 -
    // 1, the largest that fits in 64 bits.
    const CommandLine c = CommandLine::parse({"--headless",   "--autoplay",
                                              "--persist",    "--report",
                                              "--no-ads",     "--fullscreen",
                                              "--version",    "-h",
                                              "--frames",     "12",
                                              "--runs",       "3",
                                              "--seed",       "18446744073709551615",
                                              "--lang",       "zh_tw",
                                              "--data-dir",   "/tmp/a b",
                                              "--size",       "640x1136",
                                              "--show",       "keyboard",
                                              "--miss-after", "4",
                                              "--verbose"});
    EXPECT_TRUE(c.headless && c.autoplay && c.persist && c.report && c.noAds && c.fullscreen && c.version &&
                c.help && c.verbose);
    EXPECT_FALSE(c.windowed);
    EXPECT_EQ(c.frames, 12);
    EXPECT_EQ(c.runs, 3);
    EXPECT_EQ(c.seed, 18446744073709551615ULL);
    EXPECT_EQ(c.lang, "zh_tw");
    EXPECT_EQ(c.dataDir, "/tmp/a b");
    EXPECT_EQ(c.size, std::make_pair(640, 1136));
    EXPECT_EQ(c.show, "keyboard");
    EXPECT_EQ(c.missAfter, 4);
    // One number sets only the lower end; the upper end needs a range such as 1-5.
    EXPECT_FALSE(c.missAfterMax);

    // Parsed on a line of its own, as the line above is headless.
    EXPECT_EQ(CommandLine::parse({"--screenshot", "out/a.png"}).screenshot, "out/a.png");
}

// A value after a space or after '=' is the same value, for every option that takes one.
TEST(CommandLineTest, AValueMayFollowAnEqualsSign) {
    // Two values test more than the spelling: "1-5" has to fill both ends of the range, and "d=x"
    // has an equals sign of its own.
    const std::vector<std::pair<std::string, std::string>> options{
        {"--frames", "10"},        {"--runs", "2"},       {"--miss-after", "1-5"},
        {"--seed", "7"},           {"--lang", "zh"},      {"--data-dir", "d=x"},
        {"--screenshot", "s.png"}, {"--size", "100x200"}, {"--show", "pause"},
    };
    // The loop shows only that both spellings agree, field by field; if both were read wrongly in
    // the same way it would still pass. The two checks after it pin actual values.
    for (const auto& [flag, value] : options) {
        const CommandLine spaced = CommandLine::parse({flag, value});
        const CommandLine joined = CommandLine::parse({flag + "=" + value});
        EXPECT_EQ(spaced.frames, joined.frames) << flag;
        EXPECT_EQ(spaced.runs, joined.runs) << flag;
        EXPECT_EQ(spaced.missAfter, joined.missAfter) << flag;
        EXPECT_EQ(spaced.missAfterMax, joined.missAfterMax) << flag;
        EXPECT_EQ(spaced.seed, joined.seed) << flag;
        EXPECT_EQ(spaced.lang, joined.lang) << flag;
        EXPECT_EQ(spaced.dataDir, joined.dataDir) << flag;
        EXPECT_EQ(spaced.screenshot, joined.screenshot) << flag;
        EXPECT_EQ(spaced.size, joined.size) << flag;
        EXPECT_EQ(spaced.show, joined.show) << flag;
    }
    EXPECT_EQ(CommandLine::parse({"--frames=10"}).frames, 10);
    // The split is at the first '=': the name is --data-dir and the rest, "d=x", stays whole.
    EXPECT_EQ(CommandLine::parse({"--data-dir=d=x"}).dataDir, "d=x");
}

// Three outcomes are kept apart: no option leaves the field unset, an empty value sets it to an
// empty string, and an address is stored in a normal form.
TEST(CommandLineTest, TheLeaderboardIsAnAddressOfItsOwnOrNone) {
    EXPECT_FALSE(CommandLine::parse({}).leaderboard) << "unset: the settings' address";
    // The slash at the end is dropped.
    EXPECT_EQ(CommandLine::parse({"--leaderboard", "http://127.0.0.1:8390/"}).leaderboard,
              "http://127.0.0.1:8390");
    // The host is put in lower case.
    EXPECT_EQ(CommandLine::parse({"--leaderboard=https://Board.Example.org"}).leaderboard,
              "https://board.example.org");
    EXPECT_EQ(CommandLine::parse({"--leaderboard="}).leaderboard, "")
        << "none: the scores stay on the device";
}

TEST(CommandLineTest, TheLaterOfTwoChoicesWins) {
    const CommandLine windowed = CommandLine::parse({"--fullscreen", "--windowed"});
    EXPECT_TRUE(windowed.windowed);
    EXPECT_FALSE(windowed.fullscreen);
    // The later option replaces the whole range: 2-9 and then 3 leaves 3 with no upper end. Were
    // the 9 kept, the result would read as 3-9.
    const CommandLine range = CommandLine::parse({"--miss-after", "2-9", "--miss-after", "3"});
    EXPECT_EQ(range.missAfter, 3);
    EXPECT_FALSE(range.missAfterMax);
    // The two spellings count as the same option, so the last one wins here too.
    EXPECT_EQ(CommandLine::parse({"--frames", "5", "--frames=6"}).frames, 6);
}

// A value that looks like an option is still the value: `--data-dir --x` keeps saves in "--x".
TEST(CommandLineTest, TheWordAfterAnOptionThatTakesAValueIsItsValue) {
    EXPECT_EQ(CommandLine::parse({"--data-dir", "--headless"}).dataDir, "--headless");
    // The word is used up as the value and is not read a second time as a flag.
    EXPECT_FALSE(CommandLine::parse({"--data-dir", "--headless"}).headless);
}

TEST(CommandLineTest, AUniquePrefixNamesItsOption) {
    // Each prefix is just long enough: --help parts from --head at the "l", --frames from
    // --frame-r at the "s", and --report from --repl at the "o". With "--see=3" the name before
    // the '=' is what gets matched.
    const CommandLine c = CommandLine::parse({"--head", "--see=3", "--frame-r", "144", "--repl=best"});
    EXPECT_TRUE(c.headless);
    EXPECT_EQ(c.seed, 3u);
    EXPECT_EQ(c.frameRate, 144.0);
    EXPECT_EQ(c.replay, "best");
}

// A line and the exact message it must give. The list must not be empty, since its first word
// labels a failure.
struct Refused {
    Args args;
    std::string message;
};

TEST(CommandLineTest, MistakesAreRefusedWithAMessageThatNamesThem) {
    // Some rows fix less obvious rules. In "9-2" the lower end becomes the minimum for the upper,
    // so the message asks for at least 9. The seed 18446744073709551616 is 2^64, one too many, and
    // is refused like any malformed number. --screenshot and --headless clash in either order, so
    // the clash cannot depend on which is read first. An empty leaderboard does not count as a
    // server for --send.
    const std::vector<Refused> cases{
        {{"--what"}, "unknown option '--what' (see --help)"},
        {{"--what=3"}, "unknown option '--what=3' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"play"}, "unknown option 'play' (see --help)"},
        {{"--headless", "play"}, "unknown option 'play' (see --help)"},
        {{"--", "play"}, "unknown option 'play' (see --help)"},
        {{"--s", "1"}, "ambiguous option '--s': --seed, --screenshot, --size, --show, --send"},
        {{"--frames"}, "--frames needs a value"},
        {{"--runs"}, "--runs needs a value"},
        {{"--data-dir"}, "--data-dir needs a value"},
        {{"--headless=yes"}, "--headless takes no value, not '--headless=yes'"},
        {{"--frames", "0"}, "--frames needs a whole number of at least 1, not '0'"},
        {{"--frames="}, "--frames needs a whole number of at least 1, not ''"},
        {{"--frames", "12x"}, "--frames needs a whole number of at least 1, not '12x'"},
        {{"--frames", "-5"}, "--frames needs a whole number of at least 1, not '-5'"},
        {{"--runs", "0"}, "--runs needs a whole number of at least 1, not '0'"},
        {{"--seed", "-1"}, "--seed needs a whole number of at least 0, not '-1'"},
        {{"--seed", "18446744073709551616"},
         "--seed needs a whole number of at least 0, not '18446744073709551616'"},
        {{"--miss-after", "9-2"}, "--miss-after needs a whole number of at least 9, not '2'"},
        {{"--lang", "fr"}, "--lang takes en, zh or zh_tw, not 'fr'"},
        {{"--size", "640"}, "--size takes WIDTHxHEIGHT, not '640'"},
        {{"--size", "32x900"}, "--size needs a whole number of at least 64, not '32'"},
        {{"--show", "nowhere"},
         "--show takes one of menu, run, run-aid, run-shapes, gameover, score, keyboard, upload, quit, rate, "
         "more, pause, settings, watch, not 'nowhere'"},
        // A run link's id becomes part of an address: only an id.
        {{"--watch", "../v1/boards"},
         "--watch takes a run's id (8-4-4-4-12 hexadecimal), not '../v1/boards'"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot needs a window, not --headless"},
        {{"--screenshot=a.png", "--headless"}, "--screenshot needs a window, not --headless"},
        {{"--render-check", "a.png"},
         "unknown option '--render-check' (see --help)"}, // glintway_render_check
        {{"--frame-rate", "0"}, "--frame-rate needs a whole number of at least 1, not '0'"},
        {{"--frame-rate", "5000"}, "--frame-rate takes 1 to 1000 frames a second, not '5000'"},
        {{"--fra", "60"}, "ambiguous option '--fra': --frames, --frame-rate"},
        {{"--replay="}, "--replay needs a record file, best or best-shapes"},
        {{"--replay", "best", "--autoplay"}, "--replay cannot be combined with --autoplay"},
        {{"--leaderboard", "http://leaderboard.example.org"},
         "--leaderboard: the address must be https:// (plain http:// only to 127.0.0.1, localhost or [::1]), "
         "not 'http://leaderboard.example.org'"},
        {{"--leaderboard", "127.0.0.1:8390"},
         "--leaderboard: the address must be an https:// address (or http:// to this machine), not "
         "'127.0.0.1:8390'"},
        {{"--l", "en"}, "ambiguous option '--l': --lang, --leaderboard"},
        // Sending is a tool's, aimed at a server named on purpose.
        {{"--send", "--autoplay", "--leaderboard", "http://127.0.0.1:8390"},
         "--send goes with --headless --autoplay --leaderboard URL"},
        {{"--send", "--headless", "--leaderboard", "http://127.0.0.1:8390"},
         "--send goes with --headless --autoplay --leaderboard URL"},
        {{"--send", "--headless", "--autoplay"}, "--send goes with --headless --autoplay --leaderboard URL"},
        {{"--send", "--headless", "--autoplay", "--leaderboard", ""},
         "--send goes with --headless --autoplay --leaderboard URL"},
    };
    for (const Refused& c : cases) {
        // The match is exact, so rewording a message means changing its row. EXPECT rather than
        // ASSERT lets the remaining rows run after a mismatch.
        EXPECT_EQ(errorOf(c.args), c.message) << c.args.front();
    }
}

// The parser keeps no state between calls: a refused line leaves the next one whole.
TEST(CommandLineTest, EachParseStartsAfresh) {
    // --headless comes before the mistake, so a parser that kept its flags would show it in the
    // next result.
    EXPECT_EQ(errorOf({"--headless", "--frames"}), "--frames needs a value");
    const CommandLine c = CommandLine::parse({"--frames", "4"});
    EXPECT_EQ(c.frames, 4);
    EXPECT_FALSE(c.headless);
    // Short options may be joined: h is accepted, then x is refused under its own name. The
    // refusal falls inside a word, and the next parse must still start at the beginning of its
    // own.
    EXPECT_EQ(errorOf({"-hx"}), "unknown option '-x' (see --help)");
    EXPECT_TRUE(CommandLine::parse({"-h"}).help);
}

TEST(CommandLineTest, TheHelpNamesEveryOption) {
    const std::string usage = CommandLine::usage();
    for (const char* flag :
         {"--help",       "--version",     "--windowed", "--fullscreen", "--size",       "--lang",
          "--data-dir",   "--seed",        "--autoplay", "--runs",       "--miss-after", "--frames",
          "--screenshot", "--no-ads",      "--headless", "--persist",    "--report",     "--show",
          "--verbose",    "--leaderboard", "--send"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
    // The help and the parser name the same options.
    const std::vector<std::string> names = CommandLine::optionNames();
    // Adding or removing an option means changing this count, a reminder to look at the help as
    // well.
    EXPECT_EQ(names.size(), 26u);
    for (const std::string& flag : names) {
        // Stricter than the search above: two spaces before the name and one after it call for an
        // entry of its own, where a mention such as "(--seed)" would not do.
        EXPECT_NE(usage.find("  " + flag + " "), std::string::npos) << flag;
    }
    // One exit-status rule, said in the help.
    for (const char* status : {"Exit status", "0  the game ended as asked", "1  an error was logged",
                               "2  a mistake on the command line", "3  the game ran, but progress"}) {
        EXPECT_NE(usage.find(status), std::string::npos) << status;
    }
}

} // namespace
} // namespace glintway
