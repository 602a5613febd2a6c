/*
 * Fills local logs and checks their counts, their search by text, errors said once per key, and
 * the line echoed for an entry. Entries and keys belong to one log, but the verbose switch is
 * static and shared, so the test that changes it sets it at the start and turns it off at the end.
 */
#include "engine/Log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

TEST(LogTest, AnErrorOnceIsSaidOnceWithItsPlaceUntilForgotten) {
    Log log;
    // The place of the errorOnce call is worked out below as __LINE__ - 2, so no line may be added
    // between the call and that statement.
    for (int i = 0; i < 3; ++i) {
        log.errorOnce("stall", "no tile ahead");
    }
    const int line = __LINE__ - 2;
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.errorCount(), 1u) << "the dropped repeats are not counted";
    EXPECT_EQ(log.entries().front().level, LogLevel::Error);
    EXPECT_EQ(log.entries().front().where, "LogTest.cpp:" + std::to_string(line));

    log.errorOnce("template", "no tile template"); // another key is said on its own
    EXPECT_EQ(log.errorCount(), 2u);
    log.forgetOnce("stall");
    // Forgetting the key lets one more through: the count goes from 2 to 3, and the repeat on the
    // next line is dropped again.
    log.errorOnce("stall", "no tile ahead, next run");
    log.errorOnce("stall", "no tile ahead, next run");
    EXPECT_EQ(log.errorCount(), 3u);
    EXPECT_TRUE(log.containsError("next run"));

    log.clear();
    log.errorOnce("template", "no tile template");
    EXPECT_EQ(log.errorCount(), 1u) << "a cleared log forgets its keys";
}

TEST(LogTest, LevelsAreCountedApart) {
    Log log;
    log.log("Settings: here");
    log.logWarning("Audio: silent");
    log.logError("preferences: cannot write");
    EXPECT_EQ(log.errorCount(), 1u);
    EXPECT_EQ(log.warningCount(), 1u);
    EXPECT_TRUE(log.containsError("cannot write"));
    // The text is in the log, but as a warning, and containsError looks at errors alone.
    EXPECT_FALSE(log.containsError("silent"));
    EXPECT_TRUE(log.contains("silent"));
}

TEST(LogTest, EchoedLinesCarryTheGameNameAndTheirLevelAndInfoWaitsForVerbose) {
    Log::setVerbose(false);
    EXPECT_EQ(Log::echoLine({LogLevel::Error, "it broke", ""}), "glintway: error: it broke\n");
    EXPECT_EQ(Log::echoLine({LogLevel::Warning, "it limps", ""}), "glintway: warning: it limps\n");
    EXPECT_EQ(Log::echoLine({LogLevel::Error, "again", "World.cpp:12"}),
              "glintway: error: again (at World.cpp:12)\n");
    EXPECT_EQ(Log::echoLine({LogLevel::Info, "Settings: here", ""}), "") << "info is off on a normal start";
    Log::setVerbose(true);
    EXPECT_EQ(Log::echoLine({LogLevel::Info, "Settings: here", ""}), "glintway: Settings: here\n");
    Log::setVerbose(false);
}

} // namespace
} // namespace engine
