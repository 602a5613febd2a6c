#include "platform/sdl/BrowserOpener.hpp"

#include "engine/Log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::BrowserOpener;
using engine::UrlHandoff;
using engine::UrlResult;

// Children of this process, zombies included, as /proc lists them.
int childCount() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) {
            ++count;
        }
    }
    return count;
}

// PATH is a folder of our own, where a test may put an xdg-open that writes
// down how it was called and ends as the test says.
class BrowserOpenerTest : public ::testing::Test {
protected:
    BrowserOpenerTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-opener-XXXXXX").string();
        bin_ = mkdtemp(pattern.data());
        record_ = bin_ / "record";
        if (const char* path = std::getenv("PATH")) {
            oldPath_ = path;
        }
        setenv("PATH", bin_.c_str(), 1);
        setenv("GLINTWAY_RECORD", record_.c_str(), 1);
    }
    ~BrowserOpenerTest() override {
        if (oldPath_) {
            setenv("PATH", oldPath_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        unsetenv("GLINTWAY_RECORD");
        std::error_code ec;
        fs::remove_all(bin_, ec);
    }

    // An xdg-open that records its arguments, then runs `ending`.
    void installOpener(const std::string& ending) const {
        const fs::path script = bin_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$GLINTWAY_RECORD.tmp\"\n"
                                 "/bin/mv \"$GLINTWAY_RECORD.tmp\" \"$GLINTWAY_RECORD\"\n"
                              << ending << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    std::optional<std::string> waitForRecord() const {
        for (int i = 0; i < 500; ++i) {
            if (std::ifstream in(record_); in) {
                return std::string(std::istreambuf_iterator<char>(in), {});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // What finished() reports once something has ended (bounded: 5 s).
    std::vector<UrlResult> waitFinished(BrowserOpener& opener) {
        for (int i = 0; i < 500; ++i) {
            std::vector<UrlResult> ended = opener.finished(log_);
            if (!ended.empty()) {
                return ended;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    static bool waitNoChildren() {
        for (int i = 0; i < 500; ++i) {
            if (childCount() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path bin_;
    fs::path record_;
    std::optional<std::string> oldPath_;
    engine::Log log_;
};

TEST_F(BrowserOpenerTest, TheAddressIsOneArgumentNoShellAndNoChildIsLeft) {
    installOpener("exit 0");
    BrowserOpener opener;
    // Shell syntax in an address stays text: no shell ever reads it.
    const std::string url = "https://example.com/?q=$(touch${IFS}pwned)&x=`id`;|*";
    ASSERT_EQ(childCount(), 0);
    EXPECT_EQ(opener.open(url, log_), UrlHandoff::started);
    EXPECT_EQ(waitForRecord(), "1|" + url);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(bin_ / "pwned"));
    const std::vector<UrlResult> ended = waitFinished(opener);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].url, url);
    EXPECT_EQ(opener.running(), 0u);
    // Reaped when it was reported: no zombie is left.
    EXPECT_EQ(childCount(), 0) << "xdg-open was left as a zombie";
    EXPECT_EQ(log_.errorCount(), 0u);
}

// Only an exit status of 0 says a browser took the address; without an
// xdg-open at all the address fails at once.
TEST_F(BrowserOpenerTest, TheOpenersExitStatusSaysWhetherABrowserTookIt) {
    struct Case {
        const char* name;
        std::optional<std::string> ending; // none: no xdg-open on PATH
        UrlHandoff handoff;
        bool opened;
        const char* logged; // "": nothing
    };
    const Case cases[] = {
        {"exit 0", "exit 0", UrlHandoff::started, true, ""},
        {"exit 4", "exit 4", UrlHandoff::started, false, "xdg-open ended with exit status 4"},
        {"killed", "kill -9 $$", UrlHandoff::started, false, "xdg-open was ended by signal 9"},
        {"none on PATH", std::nullopt, UrlHandoff::failed, false, "xdg-open cannot be started"},
    };
    const std::string url = "https://example.com/share?score=12";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(bin_ / "xdg-open", ec);
        if (c.ending) {
            installOpener(*c.ending);
        }
        log_.clear();
        BrowserOpener opener;
        ASSERT_EQ(opener.open(url, log_), c.handoff);
        if (c.handoff == UrlHandoff::started) {
            const std::vector<UrlResult> ended = waitFinished(opener);
            ASSERT_EQ(ended.size(), 1u);
            EXPECT_EQ(ended[0].url, url);
            EXPECT_EQ(ended[0].opened, c.opened);
        } else {
            EXPECT_EQ(opener.running(), 0u);
            EXPECT_TRUE(opener.finished(log_).empty());
        }
        if (*c.logged == '\0') {
            EXPECT_EQ(log_.errorCount(), 0u);
        } else {
            EXPECT_TRUE(log_.containsError(c.logged));
        }
        EXPECT_EQ(childCount(), 0);
    }
}

TEST_F(BrowserOpenerTest, OnlyHttpsAddressesReachTheBrowser) {
    installOpener("exit 0");
    BrowserOpener opener;
    for (const char* refused : {"file:///etc/passwd", "--help", "http://example.com/", "javascript:alert(1)",
                                "https://", "https://example.com/ -x"}) {
        EXPECT_EQ(opener.open(refused, log_), UrlHandoff::failed) << refused;
    }
    EXPECT_EQ(log_.errorCount(), 6u);
    EXPECT_TRUE(log_.containsError("only https addresses"));
    EXPECT_EQ(opener.running(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record_)) << "a refused address was handed to xdg-open";
}

// xdg-open waits for a browser it had to start: one still at work after a
// while has a browser running under it, so the address counts as taken then,
// once, and the child is still reaped when it ends.
TEST_F(BrowserOpenerTest, AnOpenerStillAtWorkAfterAWhileHasABrowserUnderIt) {
    const fs::path go = bin_ / "go";
    installOpener("i=0; while [ ! -e '" + go.string() +
                  "' ] && [ $i -lt 500 ]; do /bin/sleep 0.01; i=$((i+1)); done; exit 3");
    BrowserOpener opener;
    ASSERT_EQ(opener.open("https://example.com/", log_), UrlHandoff::started);
    ASSERT_TRUE(waitForRecord());
    const auto later = std::chrono::steady_clock::now() + BrowserOpener::kTakenAfter;
    EXPECT_TRUE(opener.finished(log_, later - std::chrono::seconds(1)).empty());
    const std::vector<UrlResult> taken = opener.finished(log_, later);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].opened);
    EXPECT_TRUE(opener.finished(log_, later).empty()) << "told twice";
    std::ofstream(go) << "go";
    for (int i = 0; i < 500 && opener.running() > 0; ++i) {
        EXPECT_TRUE(opener.finished(log_).empty()) << "its end was told after it had been taken";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opener.running(), 0u);
    EXPECT_EQ(childCount(), 0);
    EXPECT_EQ(log_.errorCount(), 0u);
}

// Closing the game waits a moment for an opener still at work, not for as
// long as it runs (it may wait for the browser it started); it is reaped
// when it ends all the same.
TEST_F(BrowserOpenerTest, ClosingWaitsAMomentAndLeavesNoZombie) {
    const fs::path go = bin_ / "go";
    installOpener("i=0; while [ ! -e '" + go.string() +
                  "' ] && [ $i -lt 500 ]; do /bin/sleep 0.01; i=$((i+1)); done");
    auto opener = std::make_unique<BrowserOpener>();
    ASSERT_EQ(opener->open("https://example.com/", log_), UrlHandoff::started);
    ASSERT_TRUE(waitForRecord());
    EXPECT_TRUE(opener->finished(log_).empty()); // still at work
    const auto before = std::chrono::steady_clock::now();
    opener.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, BrowserOpener::kShutdownWait + std::chrono::seconds(1));
    EXPECT_EQ(childCount(), 1); // not ended yet
    std::ofstream(go) << "go";
    EXPECT_TRUE(waitNoChildren()) << "the opener left after closing became a zombie";
}

} // namespace
