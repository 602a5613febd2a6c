/*
 * Checks the readers that turn an option's text into a whole number, a range, a size, a decimal
 * number or a list. Good texts are compared by value. Bad ones are read inside a callable handed
 * to refusal, which returns the message of the std::invalid_argument thrown. Messages are compared
 * whole, so the option's name, the bounds and the quoted text are all held fixed.
 */
#include "cli/OptionValue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace glintway::cli {
namespace {

// Takes a callable rather than a value, so that the reading happens inside the try.
std::string refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(OptionValueTest, WholeNumbersAreReadWholeOrRefused) {
    EXPECT_EQ(OptionValue::atLeast<std::int64_t>("--n", "12", 1), 12);
    // This is 2^64 - 1, the largest std::uint64_t; a reader passing through a signed 64-bit type
    // would lose it.
    EXPECT_EQ(OptionValue::atLeast<std::uint64_t>("--n", "18446744073709551615", 0), 18446744073709551615ULL);
    // Both bounds belong to the range: 0 and 65535 pass, while 65536 is refused below.
    EXPECT_EQ(OptionValue::within<long long>("--port", "0", 0, 65535), 0);
    EXPECT_EQ(OptionValue::within<long long>("--port", "65535", 0, 65535), 65535);

    // The text must be a number from end to end, so a space, a plus sign or a trailing letter
    // refuses it. 2147483648 is one more than std::int32_t holds and is refused instead of
    // wrapping, as is "-1" for an unsigned type.
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[] { (void)OptionValue::atLeast<int>("--n", "0", 1); },
         "--n needs a whole number of at least 1, not '0'"},
        {[] { (void)OptionValue::atLeast<int>("--n", "", 1); },
         "--n needs a whole number of at least 1, not ''"},
        {[] { (void)OptionValue::atLeast<int>("--n", " 3", 1); },
         "--n needs a whole number of at least 1, not ' 3'"},
        {[] { (void)OptionValue::atLeast<int>("--n", "3 ", 1); },
         "--n needs a whole number of at least 1, not '3 '"},
        {[] { (void)OptionValue::atLeast<int>("--n", "+3", 1); },
         "--n needs a whole number of at least 1, not '+3'"},
        {[] { (void)OptionValue::atLeast<std::uint64_t>("--n", "-1", 0); },
         "--n needs a whole number of at least 0, not '-1'"},
        {[] { (void)OptionValue::atLeast<std::int32_t>("--n", "2147483648", 0); },
         "--n needs a whole number of at least 0, not '2147483648'"},
        {[] { (void)OptionValue::within<long long>("--port", "65536", 0, 65535); },
         "--port takes a whole number from 0 to 65535, not '65536'"},
        {[] { (void)OptionValue::within<long long>("--port", "12x", 0, 65535); },
         "--port takes a whole number from 0 to 65535, not '12x'"},
    };
    for (const auto& [read, message] : cases) {
        EXPECT_EQ(refusal(read), message);
    }
}

TEST(OptionValueTest, RangesSizesNumbersAndLists) {
    // A single number leaves the upper end unset, which differs from "3-3", a range whose ends are
    // equal.
    EXPECT_EQ(OptionValue::range<int>("--m", "4", 0), std::make_pair(4, std::optional<int>()));
    EXPECT_EQ(OptionValue::range<int>("--m", "2-9", 0), std::make_pair(2, std::optional<int>(9)));
    EXPECT_EQ(OptionValue::range<int>("--m", "3-3", 0), std::make_pair(3, std::optional<int>(3)));
    // The first number becomes the least allowed for the second, hence "at least 9" for "9-2".
    EXPECT_EQ(refusal([] { (void)OptionValue::range<int>("--m", "9-2", 0); }),
              "--m needs a whole number of at least 9, not '2'");
    // A leading dash is read as a minus sign, not as a range lacking its start.
    EXPECT_EQ(refusal([] { (void)OptionValue::range<int>("--m", "-2", 0); }),
              "--m needs a whole number of at least 0, not '-2'");
    EXPECT_EQ(refusal([] { (void)OptionValue::range<int>("--m", "2-", 0); }),
              "--m needs a whole number of at least 2, not ''");

    EXPECT_EQ(OptionValue::size("--size", "640x1136", 64), std::make_pair(640, 1136));
    // Without an "x" the whole text is quoted; with one, only the side that fails.
    EXPECT_EQ(refusal([] { (void)OptionValue::size("--size", "640", 64); }),
              "--size takes WIDTHxHEIGHT, not '640'");
    EXPECT_EQ(refusal([] { (void)OptionValue::size("--size", "640x32", 64); }),
              "--size needs a whole number of at least 64, not '32'");

    EXPECT_EQ(OptionValue::number("--s", "0.5", 0.01, 3600), 0.5);
    EXPECT_EQ(OptionValue::number("--s", "3600", 0.01, 3600), 3600);
    // "nan" needs its own case because comparisons with it are false, so a test for "too small or
    // too large" alone would let it through.
    for (const char* bad : {"", "-1", "0.001", "nan", "inf", "1e9", "2s"}) {
        EXPECT_EQ(refusal([bad] { (void)OptionValue::number("--s", bad, 0.01, 3600); }),
                  std::string("--s takes a number from 0.01 to 3600, not '") + bad + "'")
            << bad;
    }

    EXPECT_EQ(OptionValue::list("http://a:1,https://b"),
              (std::vector<std::string>{"http://a:1", "https://b"}));
    // Empty pieces are dropped, so stray commas add no entries.
    EXPECT_EQ(OptionValue::list(",a,,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(OptionValue::list("").empty());
}

} // namespace
} // namespace glintway::cli
