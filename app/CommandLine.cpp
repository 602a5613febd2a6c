#include "app/CommandLine.hpp"

#include "app/ScreenTour.hpp"

#include <charconv>
#include <stdexcept>

namespace glintway {

namespace {

template <class T>
T number(const std::string& flag, const std::string& text, T min) {
    T value{};
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min) {
        throw std::invalid_argument(flag + " needs a whole number of at least " + std::to_string(min) + ", not '" +
                                    text + "'");
    }
    return value;
}

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine c;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::invalid_argument(a + " needs a value");
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            c.help = true;
        } else if (a == "--version") {
            c.version = true;
        } else if (a == "--headless") {
            c.headless = true;
        } else if (a == "--frames") {
            c.frames = number<std::int64_t>(a, value(), 1);
        } else if (a == "--autoplay") {
            c.autoplay = true;
        } else if (a == "--runs") {
            c.runs = number<std::int32_t>(a, value(), 1);
        } else if (a == "--miss-after") {
            const std::string& v = value();
            if (const auto dash = v.find('-'); dash != std::string::npos && dash > 0) {
                c.missAfter = number<std::int32_t>(a, v.substr(0, dash), 0);
                c.missAfterMax = number<std::int32_t>(a, v.substr(dash + 1), *c.missAfter);
            } else {
                c.missAfter = number<std::int32_t>(a, v, 0);
                c.missAfterMax.reset();
            }
        } else if (a == "--persist") {
            c.persist = true;
        } else if (a == "--report") {
            c.report = true;
        } else if (a == "--seed") {
            c.seed = number<std::uint64_t>(a, value(), 0);
        } else if (a == "--lang") {
            const std::string& l = value();
            if (l != "en" && l != "zh" && l != "zh_tw") {
                throw std::invalid_argument("--lang takes en, zh or zh_tw, not '" + l + "'");
            }
            c.lang = l;
        } else if (a == "--data-dir") {
            c.dataDir = value();
        } else if (a == "--screenshot") {
            c.screenshot = value();
        } else if (a == "--no-ads") {
            c.noAds = true;
        } else if (a == "--windowed") {
            c.windowed = true;
            c.fullscreen = false;
        } else if (a == "--fullscreen") {
            c.fullscreen = true;
            c.windowed = false;
        } else if (a == "--size") {
            const std::string& s = value();
            const auto x = s.find('x');
            if (x == std::string::npos) {
                throw std::invalid_argument("--size takes WIDTHxHEIGHT, not '" + s + "'");
            }
            c.size = std::make_pair(number<int>(a, s.substr(0, x), 64), number<int>(a, s.substr(x + 1), 64));
        } else if (a == "--show") {
            const std::string& screen = value();
            if (!ScreenTour::known(screen)) {
                std::string names;
                for (const std::string& n : ScreenTour::screens()) {
                    names += (names.empty() ? "" : ", ") + n;
                }
                throw std::invalid_argument("--show takes one of " + names + ", not '" + screen + "'");
            }
            c.show = screen;
        } else if (a == "--render-check") {
            c.renderCheck = value();
        } else {
            throw std::invalid_argument("unknown option '" + a + "' (see --help)");
        }
    }
    // Pictures come from the window's renderer: none exists headless.
    if (c.headless && (c.screenshot || c.renderCheck)) {
        throw std::invalid_argument(std::string(c.screenshot ? "--screenshot" : "--render-check") +
                                    " needs a window, not --headless");
    }
    return c;
}

std::string CommandLine::usage() {
    return R"(Usage: glintway [options]

Glintway: tap to match the next gate's colour or shape.

Options:
  --help               show this help and exit
  --version            show the version and exit
  --windowed           start in a window (the default)
  --fullscreen         start full screen (F11 or Alt+Enter toggles)
  --size WxH           window size in pixels (default 540x960)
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
  --render-check PATH  render the check scene, save it as PNG at PATH, and exit

Keys: a tap, Space or an arrow key changes the avatar; M mutes; C saves a
screenshot; Escape pauses a run, closes a screen, or asks to quit; F11 or
Alt+Enter toggles full screen.
)";
}

} // namespace glintway
