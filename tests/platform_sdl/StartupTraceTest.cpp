#include "platform/sdl/StartupTrace.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace engine {
namespace {

// The trace begins with the program's loading and lists each phase in the
// order it finished, at times that never run backwards.
TEST(StartupTrace, PhasesInOrderSinceTheProgramLoaded) {
    StartupTrace::mark("one");
    StartupTrace::mark("two");
    const auto lines = StartupTrace::lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.front().find("program loaded"), std::string::npos) << lines.front();
    EXPECT_NE(lines[lines.size() - 2].find("one"), std::string::npos);
    EXPECT_NE(lines.back().find("two"), std::string::npos);
    double last = -1.0;
    for (const std::string& line : lines) {
        double ms = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "Start: %lf ms", &ms), 1) << line;
        EXPECT_GE(ms, last) << line;
        EXPECT_NE(line.find(" MiB)"), std::string::npos) << line;
        last = ms;
    }
}

} // namespace
} // namespace engine
