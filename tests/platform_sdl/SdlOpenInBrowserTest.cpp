#include "engine/Log.hpp"
#include "platform/sdl/SdlPlatform.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using engine::SdlPlatform;

// Children of this process, zombies included, as /proc lists them.
int childCount() {
    int count = 0;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Entries that are not processes have no such file, and a process can exit between the
        // listing and the read; both are passed over.
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        // From "1234 (my prog) Z 1200 ..." this reads the state Z and the parent 1200. A zombie
        // keeps its entry until its parent waits for it, so it is counted.
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self) {
            ++count;
        }
    }
    return count;
}

// An xdg-open of our own first on PATH, which writes down how it was called.
class SdlOpenInBrowserTest : public ::testing::Test {
protected:
    SdlOpenInBrowserTest() {
        std::string pattern = (fs::temp_directory_path() / "glintway-opener-XXXXXX").string();
        // mkdtemp overwrites the X's in place, which is why it gets the string's own writable
        // buffer.
        bin_ = mkdtemp(pattern.data());
        record_ = bin_ / "record";
        const fs::path script = bin_ / "xdg-open";
        // The record is written under another name and then renamed, so a reader finds it complete
        // or not at all. mv needs its full path because PATH will hold nothing but this folder.
        // The unnamed stream closes at the end of the statement, before the script can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$GLINTWAY_RECORD.tmp\"\n"
                                 "/bin/mv \"$GLINTWAY_RECORD.tmp\" \"$GLINTWAY_RECORD\"\n";
        fs::permissions(script, fs::perms::owner_all);
        if (const char* path = std::getenv("PATH")) {
            oldPath_ = path;
        }
        setenv("PATH", bin_.c_str(), 1);
        setenv("GLINTWAY_RECORD", record_.c_str(), 1);
    }
    ~SdlOpenInBrowserTest() override {
        if (oldPath_) {
            setenv("PATH", oldPath_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
        unsetenv("GLINTWAY_RECORD");
        std::error_code ec;
        fs::remove_all(bin_, ec);
    }

    // Polls for up to 500 * 10 ms = 5 s, and gives nothing if the record has not appeared by then.
    std::optional<std::string> waitForRecord() const {
        for (int i = 0; i < 500; ++i) {
            if (std::ifstream in(record_); in) {
                return std::string(std::istreambuf_iterator<char>(in), {});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    fs::path bin_;
    fs::path record_;
    // Empty when PATH was not set at all, so the destructor can tell that from a PATH set to an
    // empty string.
    std::optional<std::string> oldPath_;
    engine::Log log_;
};

TEST_F(SdlOpenInBrowserTest, TheAddressIsOneArgumentNoShellAndNoChildIsLeft) {
    // Shell syntax in an address stays text: no shell ever reads it.
    const std::string url = "https://example.com/?q=$(touch${IFS}pwned)&x=`id`;|*";
    // A child that already existed would spoil the count at the end.
    ASSERT_EQ(childCount(), 0);
    EXPECT_TRUE(SdlPlatform::openInBrowser(url, log_));
    // The leading 1 is the script's argument count: the address arrived whole, with nothing beside
    // it.
    EXPECT_EQ(waitForRecord(), "1|" + url);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(bin_ / "pwned"));
    // Starting at 1 makes the loop look at least once. The child may be reaped some time after its
    // record appears, hence the polling.
    int children = 1;
    for (int i = 0; i < 500 && children > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = childCount();
    }
    EXPECT_EQ(children, 0) << "xdg-open was left as a zombie";
    EXPECT_EQ(log_.errorCount(), 0u);
}

TEST_F(SdlOpenInBrowserTest, OnlyHttpsAddressesReachTheBrowser) {
    for (const char* refused : {"file:///etc/passwd", "--help", "http://example.com/", "javascript:alert(1)",
                                "https://", "https://example.com/ -x"}) {
        EXPECT_FALSE(SdlPlatform::openInBrowser(refused, log_)) << refused;
    }
    // One error for each of the six refused addresses; the log is new for each test.
    EXPECT_EQ(log_.errorCount(), 6u);
    EXPECT_TRUE(log_.containsError("only https addresses"));
    // Gives a script started by mistake time to write its record before its absence is taken as
    // proof.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record_)) << "a refused address was handed to xdg-open";
}

} // namespace
