/*
 * Checks that --msaa and --fps-cap are read as numbers, with an absent flag kept apart from 0, and
 * that values outside their ranges are refused.
 */
#include "app/CommandLine.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace glintway {
namespace {

TEST(CommandLineRenderFlags, AntiAliasingAndTheFrameCap) {
    const CommandLine none = CommandLine::parse({});
    EXPECT_FALSE(none.msaa);
    EXPECT_FALSE(none.fpsCap);

    struct Case {
        const char* msaa;
        int samples;
    };
    // The word auto is stored as -1, yet a typed -1 is refused below, so only the word can select
    // it.
    for (const Case& c : {Case{"0", 0}, Case{"2", 2}, Case{"4", 4}, Case{"auto", -1}}) {
        EXPECT_EQ(CommandLine::parse({"--msaa", c.msaa}).msaa, c.samples) << c.msaa;
    }
    EXPECT_EQ(CommandLine::parse({"--fps-cap", "120"}).fpsCap, 120);
    EXPECT_EQ(CommandLine::parse({"--fps-cap", "0"}).fpsCap, 0);

    const std::vector<std::vector<std::string>> bad{
        {"--msaa"},       {"--msaa", "1"}, {"--msaa", "8"},     {"--msaa", "-1"},
        {"--msaa", "4x"}, {"--fps-cap"},   {"--fps-cap", "-1"}, {"--fps-cap", "fast"},
    };
    for (const auto& args : bad) {
        EXPECT_THROW((void)CommandLine::parse(args), std::invalid_argument) << args.back();
    }
}

} // namespace
} // namespace glintway
