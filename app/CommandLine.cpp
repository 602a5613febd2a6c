/*
 * Turns the argument list into a filled CommandLine, or throws std::invalid_argument with a
 * message that names the option at fault. One table, built by declare(), ties each option name to
 * a small function that checks the value and writes it into the struct. parse() runs the arguments
 * through that table and afterwards refuses combinations that make no sense together.
 * optionNames() builds the same table just to read the names back, so it follows parse() by
 * itself. The help text is written by hand and has to be kept in step with the table.
 */
#include "app/CommandLine.hpp"

#include "app/ScreenTour.hpp"
#include "cli/OptionParser.hpp"
#include "cli/OptionValue.hpp"
#include "contract/Identifiers.hpp"
#include "services/LeaderboardUrl.hpp"

#include <stdexcept>
#include <tuple>

namespace glintway {

namespace {

using cli::OptionValue;

// Every option, in the order of the help; what they read goes to `c`.
void declare(cli::OptionParser& p, CommandLine& c) {
    // The functions registered here keep a reference to the caller's CommandLine and run later,
    // inside the parser's parse(). That object must therefore outlive the parser's use of them.
    p.flag("-h,--help", [&c] { c.help = true; });
    p.flag("--version", [&c] { c.version = true; });
    p.flag("--headless", [&c] { c.headless = true; });
    // The lower bound of 1 refuses "--frames 0". Without the option the field stays unset, which
    // is how "no limit" is told apart from a number.
    p.value("--frames",
            [&c](const std::string& v) { c.frames = OptionValue::atLeast<std::int64_t>("--frames", v, 1); });
    p.flag("--autoplay", [&c] { c.autoplay = true; });
    p.value("--runs",
            [&c](const std::string& v) { c.runs = OptionValue::atLeast<std::int32_t>("--runs", v, 1); });
    p.value("--miss-after", [&c](const std::string& v) {
        // One reading of the value yields both ends, and std::tie stores them together, so the two
        // fields come from the same argument.
        std::tie(c.missAfter, c.missAfterMax) = OptionValue::range<std::int32_t>("--miss-after", v, 0);
    });
    p.flag("--persist", [&c] { c.persist = true; });
    p.flag("--report", [&c] { c.report = true; });
    // Zero is a valid seed here. The optional keeps "--seed 0" distinct from no seed at all.
    p.value("--seed",
            [&c](const std::string& v) { c.seed = OptionValue::atLeast<std::uint64_t>("--seed", v, 0); });
    p.value("--lang", [&c](const std::string& v) {
        // The comparison is exact and case-sensitive: "zh_tw" passes, "zh_TW" or "en_US" throws.
        if (v != "en" && v != "zh" && v != "zh_tw") {
            throw std::invalid_argument("--lang takes en, zh or zh_tw, not '" + v + "'");
        }
        c.lang = v;
    });
    p.value("--data-dir", [&c](const std::string& v) { c.dataDir = v; });
    p.value("--screenshot", [&c](const std::string& v) { c.screenshot = v; });
    p.flag("--no-ads", [&c] { c.noAds = true; });
    // The later of the two wins.
    p.flag("--windowed", [&c] {
        // Each of the two flags clears the other, so both are never true at once. Both false means
        // that neither was given. For example, "--windowed --fullscreen" ends with fullscreen true
        // and windowed false.
        c.windowed = true;
        c.fullscreen = false;
    });
    p.flag("--fullscreen", [&c] {
        c.fullscreen = true;
        c.windowed = false;
    });
    p.value("--size", [&c](const std::string& v) { c.size = OptionValue::size("--size", v, 64); });
    p.value("--show", [&c](const std::string& v) {
        // The name is checked here, before anything is opened. The message takes its list from
        // ScreenTour, so a screen added there appears in it without a change here.
        if (!ScreenTour::known(v)) {
            std::string names;
            for (const std::string& n : ScreenTour::screens()) {
                // The separator goes in front of each name but the first: "menu", then "menu,
                // run", with no comma left at the end.
                names += (names.empty() ? "" : ", ") + n;
            }
            throw std::invalid_argument("--show takes one of " + names + ", not '" + v + "'");
        }
        c.show = v;
    });
    p.flag("--verbose", [&c] { c.verbose = true; });
    p.value("--frame-rate", [&c](const std::string& v) {
        // Whole frames a second: the rates tests and benchmarks drive.
        const auto rate = OptionValue::atLeast<std::int32_t>("--frame-rate", v, 1);
        // atLeast() covers only the lower end, so the upper one is checked by hand: 1000 passes
        // and 1001 throws. The whole number is then widened to the double that frameRate holds.
        if (rate > 1000) {
            throw std::invalid_argument("--frame-rate takes 1 to 1000 frames a second, not '" + v + "'");
        }
        c.frameRate = rate;
    });
    p.value("--replay", [&c](const std::string& v) {
        // Only an empty value is refused here. Whether the text is best, best-shapes or a readable
        // record file is not looked at, so a wrong path is not a command-line mistake at this
        // point.
        if (v.empty()) {
            throw std::invalid_argument("--replay needs a record file, best or best-shapes");
        }
        c.replay = v;
    });
    p.value("--msaa", [&c](const std::string& v) {
        if (v != "0" && v != "2" && v != "4" && v != "auto") {
            throw std::invalid_argument("--msaa takes 0, 2, 4 or auto, not '" + v + "'");
        }
        // The digit arithmetic works because the check above lets through nothing but "auto" and
        // single digits: "4" gives '4' - '0' = 4. A longer value such as "16" would need real
        // number parsing, as only its first character is read.
        c.msaa = v == "auto" ? -1 : v[0] - '0';
    });
    // Zero is allowed and means no cap, which differs from leaving the option out: then the field
    // stays unset.
    p.value("--fps-cap",
            [&c](const std::string& v) { c.fpsCap = OptionValue::atLeast<std::int32_t>("--fps-cap", v, 0); });
    p.value("--leaderboard", [&c](const std::string& v) {
        // check() gives back either the normalised address or an error. Its message is placed
        // right after "the address", so it has to read as the rest of that sentence.
        Result<std::string> normal = LeaderboardUrl::check(v);
        if (!normal) {
            throw std::invalid_argument("--leaderboard: the address " + normal.error().message + ", not '" +
                                        v + "'");
        }
        // What is stored is the normalised form and not the text as typed. It may be empty, which
        // stands for no leaderboard, while an unset field leaves the choice to the settings.
        c.leaderboard = std::move(normal).value();
    });
    p.value("--watch", [&c](const std::string& v) {
        // Only an id: it becomes part of the leaderboard's address.
        if (!Identifiers::isId(v)) {
            throw std::invalid_argument("--watch takes a run's id (8-4-4-4-12 hexadecimal), not '" + v + "'");
        }
        c.watch = v;
    });
    p.flag("--send", [&c] { c.send = true; });
}

} // namespace

// Options are read first and combinations are checked after, so the order of the arguments makes
// no difference to these rules. The first broken rule throws, and no partly filled result reaches
// the caller.
CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    // Declared before the parser, whose functions write into it by reference.
    CommandLine c;
    cli::OptionParser parser("glintway");
    declare(parser, c);
    parser.parse(args);
    if (c.replay && (c.autoplay || c.show)) {
        // With both --autoplay and --show present the message names --autoplay only. One conflict
        // is enough to refuse the line.
        throw std::invalid_argument(std::string("--replay cannot be combined with ") +
                                    (c.autoplay ? "--autoplay" : "--show"));
    }
    // Pictures come from the window's renderer: none exists headless.
    if (c.headless && c.screenshot) {
        throw std::invalid_argument("--screenshot needs a window, not --headless");
    }
    // A tool for operators and tests, aimed at a server named on purpose.
    if (c.send && (!c.headless || !c.autoplay || !c.leaderboard || c.leaderboard->empty())) {
        // The address is tested for being set before it is tested for being empty, since an unset
        // optional must not be dereferenced. An explicit "" counts as no server here and is
        // refused as well.
        throw std::invalid_argument("--send goes with --headless --autoplay --leaderboard URL");
    }
    return c;
}

std::vector<std::string> CommandLine::optionNames() {
    // This object only gives the table something to refer to. Nothing is parsed, so none of the
    // registered functions runs and it keeps its defaults.
    CommandLine c;
    cli::OptionParser parser("glintway");
    declare(parser, c);
    return parser.longNames();
}

std::string CommandLine::usage() {
    // A raw string: line breaks, quotes and indentation are printed just as they stand here. The
    // text ends at the first closing parenthesis directly followed by a double quote, so that pair
    // must not occur within it.
    return R"(Usage: glintway [options]

Glintway: tap to match the next gate's colour or shape.

Options (a value follows its option after a space or '=': --frames 10, --frames=10):
  --help               show this help and exit
  --version            show the version and exit
  --windowed           start in a window (the default unless you left it full screen)
  --fullscreen         start full screen (F11 or Alt+Enter toggles)
  --size WxH           window size in pixels (default: as you left it, else fitted
                       to the screen: at most 90 % of its height, 9:16)
  --lang en|zh|zh_tw   language of the texts (default: from the system locale)
  --data-dir DIR       keep saves in DIR (default: $XDG_DATA_HOME/glintway)
  --seed N             seed the random generator, to replay a run
  --autoplay           let the game play itself (house-ad cards close by themselves)
  --runs N             with --autoplay: stop after N runs
  --miss-after N       with --autoplay: miss on purpose after N points;
                       N-M (headless): after a number drawn in N..M each run
  --frames N           stop after N frames
  --screenshot PATH    save the last frame as a PNG file at PATH
  --no-ads             show no house ads
  --headless           run without a window or sound (for tests and tools);
                       with --autoplay it plays the runs and prints one line each
  --persist            with --headless, --autoplay or --show: keep the saves in
                       the data folder, as the game itself does (else they and
                       the analytics journal stay in memory)
  --report             with --headless --autoplay: the saved counters and the
                       resident memory on each run line, a "saved" line after
                       each frame that stored new counters, an "end" line
  --show SCREEN        open one screen by itself and, with --screenshot, save it
                       and exit (for screenshots and tests): menu, run, run-aid,
                       run-shapes, gameover, score, keyboard, upload, quit, rate,
                       more, pause
  --verbose            also show the log's info lines on stderr (errors and
                       warnings always show, as "glintway: error: ..." and
                       "glintway: warning: ...")
  --replay RUN         play a recorded run back: a record file, or best (the
                       best run in colours) or best-shapes from the saves;
                       Escape or a tap leaves it. With --headless: replay it
                       without a window, print "replay ok score S steps N"
                       (exit 0) or "replay mismatch: ..." (exit 1)
  --frame-rate N       drive the loop at N display frames a second (1-1000;
                       game logic always steps 240 times a second of game time)
  --msaa 0|2|4|auto    anti-aliasing samples, remembered for later starts;
                       auto (the default) chooses by the renderer and size
  --fps-cap N          at most N frames a second, without vsync; 0: no cap
  --leaderboard URL    the leaderboard server to send scores to and read the
                       boards from: https://..., or http:// to this machine
                       (127.0.0.1, localhost); "" keeps the scores on the
                       device (default: leaderboard.url of the settings)
  --watch RUN_ID       watch that run of the leaderboard at start (what a run
                       link, https://SERVER/watch/RUN_ID, opens)
  --send               with --headless --autoplay --leaderboard URL: play each
                       run on a ticket fetched from the server, send it, and
                       end its line with the outcome: "sent accepted #R of M",
                       "sent held", "sent refused REASON"; "unranked" for a run
                       that got no ticket, "not sent REASON" when no answer
                       came (the status is then 1)

Exit status, in a window and headless alike:
  0  the game ended as asked (closed, quit, its frames or runs done, the
     picture saved) and logged no error
  1  an error was logged, or what was asked failed (the screen not reached,
     the picture not saved, the game could not start)
  2  a mistake on the command line
  3  the game ran, but progress it made was not (all) saved

Keys: a tap, Space or an arrow key changes the avatar; M mutes; C saves a
screenshot; Escape pauses a run, closes a screen, or asks to quit; F11 or
Alt+Enter toggles full screen.
)";
}

} // namespace glintway
