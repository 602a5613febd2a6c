/*
 * Pins how a Result behaves as a value and as a failure: half() and check() yield both outcomes,
 * and each outcome is then read from the side it holds, and in the first test from the side it
 * lacks.
 */
#include "contract/Result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace glintway {
namespace {

Result<int> half(int n) {
    if (n % 2 != 0) {
        return fail("odd", "an odd number has no whole half");
    }
    return n / 2;
}

Status check(bool good) {
    if (!good) {
        return fail("bad", "not good");
    }
    return {};
}

TEST(ResultTest, AValueOrAnErrorAndNeverBoth) {
    const Result<int> good = half(8);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 4);
    // Asking for the side that is not held throws rather than returning a default.
    EXPECT_THROW((void)good.error(), BadResultAccess);

    const Result<int> bad = half(7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (Error{"odd", "an odd number has no whole half"}));
    EXPECT_EQ(bad.value_or(-1), -1);
    EXPECT_THROW((void)bad.value(), BadResultAccess);
}

TEST(ResultTest, StatusCarriesOnlyTheError) {
    EXPECT_TRUE(check(true).ok());
    const Status s = check(false);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, "bad");
}

// A value that is itself text, or that cannot be copied, still works.
TEST(ResultTest, TextAndMoveOnlyValues) {
    // The text "error" must land as the value and not be taken for an error code.
    Result<std::string> text = std::string("error");
    EXPECT_TRUE(text.ok());
    EXPECT_EQ(text->size(), 5u);

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
    // A unique_ptr can only be moved out, hence value() on an rvalue.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 3);
}

// A boundary may bring an error type of its own.
struct HttpFailure {
    int status = 0;
    std::string reason;
};

TEST(ResultTest, AnErrorTypeOfItsOwn) {
    const Result<int, HttpFailure> r = fail(HttpFailure{404, "not_found"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().status, 404);
}

} // namespace
} // namespace glintway
