#include "app/CommandLine.hpp"

#include "app/ScreenTour.hpp"
#include "contract/Identifiers.hpp"
#include "services/LeaderboardClient.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace glintway {

namespace {

template <class T>
T number(const std::string& flag, const std::string& text, T min) {
    T value{};
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min) {
        throw std::invalid_argument(flag + " needs a whole number of at least " + std::to_string(min) +
                                    ", not '" + text + "'");
    }
    return value;
}

// Codes of the long options as getopt_long returns them; past every
// character, so none is taken for a short option.
enum Flag : int {
    kHelp = 'h',
    kVersion = 256,
    kHeadless,
    kFrames,
    kAutoplay,
    kRuns,
    kMissAfter,
    kPersist,
    kReport,
    kSeed,
    kLang,
    kDataDir,
    kScreenshot,
    kNoAds,
    kWindowed,
    kFullscreen,
    kSize,
    kShow,
    kVerbose,
    kFrameRate,
    kReplay,
    kMsaa,
    kFpsCap,
    kLeaderboard,
    kWatch,
};

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"headless", no_argument, nullptr, kHeadless},
    {"frames", required_argument, nullptr, kFrames},
    {"autoplay", no_argument, nullptr, kAutoplay},
    {"runs", required_argument, nullptr, kRuns},
    {"miss-after", required_argument, nullptr, kMissAfter},
    {"persist", no_argument, nullptr, kPersist},
    {"report", no_argument, nullptr, kReport},
    {"seed", required_argument, nullptr, kSeed},
    {"lang", required_argument, nullptr, kLang},
    {"data-dir", required_argument, nullptr, kDataDir},
    {"screenshot", required_argument, nullptr, kScreenshot},
    {"no-ads", no_argument, nullptr, kNoAds},
    {"windowed", no_argument, nullptr, kWindowed},
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"size", required_argument, nullptr, kSize},
    {"show", required_argument, nullptr, kShow},
    {"verbose", no_argument, nullptr, kVerbose},
    {"frame-rate", required_argument, nullptr, kFrameRate},
    {"replay", required_argument, nullptr, kReplay},
    {"msaa", required_argument, nullptr, kMsaa},
    {"fps-cap", required_argument, nullptr, kFpsCap},
    {"leaderboard", required_argument, nullptr, kLeaderboard},
    {"watch", required_argument, nullptr, kWatch},
    {nullptr, 0, nullptr, 0},
};

// "-": every argument in its order, a stray word included (code 1);
// ":": a missing value is told apart from an unknown option.
constexpr const char* kShortOptions = "-:h";

bool isLongOption(int code) {
    for (const option& o : kOptions) {
        if (o.name != nullptr && o.val == code) {
            return true;
        }
    }
    return false;
}

// An unknown long option, or the start of several (getopt_long takes a
// prefix of one option as that option).
std::string unknownOption(const std::string& typed) {
    const std::string name = typed.substr(0, typed.find('=')).substr(typed.starts_with("--") ? 2 : 0);
    std::string candidates;
    int count = 0;
    for (const option& o : kOptions) {
        if (o.name != nullptr && !name.empty() && std::string_view(o.name).starts_with(name)) {
            candidates += (count++ == 0 ? "--" : ", --") + std::string(o.name);
        }
    }
    if (count > 1) {
        return "ambiguous option '" + typed + "': " + candidates;
    }
    return "unknown option '" + typed + "' (see --help)";
}

std::string flagName(int code) {
    if (code == kHelp) {
        return "--help";
    }
    for (const option& o : kOptions) {
        if (o.name != nullptr && o.val == code) {
            return std::string("--") + o.name;
        }
    }
    return "-" + std::string(1, static_cast<char>(code));
}

void apply(CommandLine& c, int code, const std::string& value) {
    const std::string flag = flagName(code);
    switch (code) {
    case kHelp:
        c.help = true;
        break;
    case kVersion:
        c.version = true;
        break;
    case kHeadless:
        c.headless = true;
        break;
    case kFrames:
        c.frames = number<std::int64_t>(flag, value, 1);
        break;
    case kAutoplay:
        c.autoplay = true;
        break;
    case kRuns:
        c.runs = number<std::int32_t>(flag, value, 1);
        break;
    case kMissAfter:
        if (const auto dash = value.find('-'); dash != std::string::npos && dash > 0) {
            c.missAfter = number<std::int32_t>(flag, value.substr(0, dash), 0);
            c.missAfterMax = number<std::int32_t>(flag, value.substr(dash + 1), *c.missAfter);
        } else {
            c.missAfter = number<std::int32_t>(flag, value, 0);
            c.missAfterMax.reset();
        }
        break;
    case kPersist:
        c.persist = true;
        break;
    case kVerbose:
        c.verbose = true;
        break;
    case kReport:
        c.report = true;
        break;
    case kSeed:
        c.seed = number<std::uint64_t>(flag, value, 0);
        break;
    case kLang:
        if (value != "en" && value != "zh" && value != "zh_tw") {
            throw std::invalid_argument("--lang takes en, zh or zh_tw, not '" + value + "'");
        }
        c.lang = value;
        break;
    case kDataDir:
        c.dataDir = value;
        break;
    case kScreenshot:
        c.screenshot = value;
        break;
    case kNoAds:
        c.noAds = true;
        break;
    case kWindowed:
        c.windowed = true;
        c.fullscreen = false;
        break;
    case kFullscreen:
        c.fullscreen = true;
        c.windowed = false;
        break;
    case kSize: {
        const auto x = value.find('x');
        if (x == std::string::npos) {
            throw std::invalid_argument("--size takes WIDTHxHEIGHT, not '" + value + "'");
        }
        c.size = std::make_pair(number<int>(flag, value.substr(0, x), 64),
                                number<int>(flag, value.substr(x + 1), 64));
        break;
    }
    case kShow:
        if (!ScreenTour::known(value)) {
            std::string names;
            for (const std::string& n : ScreenTour::screens()) {
                names += (names.empty() ? "" : ", ") + n;
            }
            throw std::invalid_argument("--show takes one of " + names + ", not '" + value + "'");
        }
        c.show = value;
        break;
    case kFrameRate:
        // Whole frames a second: the rates tests and benchmarks drive.
        c.frameRate = number<std::int32_t>(flag, value, 1);
        if (*c.frameRate > 1000) {
            throw std::invalid_argument("--frame-rate takes 1 to 1000 frames a second, not '" + value + "'");
        }
        break;
    case kReplay:
        if (value.empty()) {
            throw std::invalid_argument("--replay needs a record file, best or best-shapes");
        }
        c.replay = value;
        break;
    case kMsaa:
        if (value != "0" && value != "2" && value != "4" && value != "auto") {
            throw std::invalid_argument("--msaa takes 0, 2, 4 or auto, not '" + value + "'");
        }
        c.msaa = value == "auto" ? -1 : value[0] - '0';
        break;
    case kFpsCap:
        c.fpsCap = number<std::int32_t>(flag, value, 0);
        break;
    case kLeaderboard: {
        std::string normal;
        std::string why;
        if (!LeaderboardClient::checkUrl(value, normal, why)) {
            throw std::invalid_argument("--leaderboard: the address " + why + ", not '" + value + "'");
        }
        c.leaderboard = normal;
        break;
    }
    case kWatch:
        // Only an id: it becomes part of the leaderboard's address.
        if (!Identifiers::isId(value)) {
            throw std::invalid_argument("--watch takes a run's id (8-4-4-4-12 hexadecimal), not '" + value +
                                        "'");
        }
        c.watch = value;
        break;
    default:
        throw std::logic_error("command line: no handling for " + flag);
    }
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    // getopt_long reads a C argument vector and may reorder its pointers, never the texts.
    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.emplace_back("glintway");
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& t : texts) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    CommandLine c;
    opterr = 0; // the messages below are ours
    optind = 0; // a fresh scan: the parser may run more than once in a process
    for (int code; (code = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr)) != -1;) {
        // The argument just read (for an unknown long option: as typed).
        const std::string& read = texts[static_cast<std::size_t>(std::clamp(optind - 1, 0, argc - 1))];
        if (code == 1) {
            throw std::invalid_argument("unknown option '" + std::string(optarg) + "' (see --help)");
        }
        if (code == ':') {
            throw std::invalid_argument(flagName(optopt) + " needs a value");
        }
        if (code == '?') {
            if (optopt == 0) {
                throw std::invalid_argument(unknownOption(read));
            }
            if (isLongOption(optopt)) {
                throw std::invalid_argument(flagName(optopt) + " takes no value, not '" + read + "'");
            }
            throw std::invalid_argument("unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                                        "' (see --help)");
        }
        apply(c, code, optarg != nullptr ? std::string(optarg) : std::string());
    }
    // What follows a "--" is no option either.
    if (optind < argc) {
        throw std::invalid_argument("unknown option '" + texts[static_cast<std::size_t>(optind)] +
                                    "' (see --help)");
    }
    if (c.replay && (c.autoplay || c.show)) {
        throw std::invalid_argument(std::string("--replay cannot be combined with ") +
                                    (c.autoplay ? "--autoplay" : "--show"));
    }
    // Pictures come from the window's renderer: none exists headless.
    if (c.headless && c.screenshot) {
        throw std::invalid_argument("--screenshot needs a window, not --headless");
    }
    return c;
}

std::string CommandLine::usage() {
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
