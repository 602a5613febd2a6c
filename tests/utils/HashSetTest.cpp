#include "utils/HashSet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace glintway {
namespace hashsettest {
HashSet<int> filledInAnotherUnit(); // HashSetOtherUnit.cpp
} // namespace hashsettest

namespace {

TEST(HashSet, AddTwiceKeepsOneMemberAndClearRemovesIt) {
    HashSet<std::string> set;
    EXPECT_TRUE(set.Add("gate"));
    EXPECT_FALSE(set.Add("gate"));
    EXPECT_EQ(set.Count(), 1);
    EXPECT_TRUE(set.Contains("gate"));
    EXPECT_FALSE(set.Contains("tile"));
    set.Clear();
    EXPECT_FALSE(set.Contains("gate"));
    EXPECT_EQ(set.Count(), 0);
    EXPECT_TRUE(set.Add("gate")); // addable again after Clear
}

TEST(HashSet, ValuesIsALiveViewOfTheMembers) {
    HashSet<int> set(4);
    const auto values = set.Values();
    EXPECT_EQ(values.Count(), 0);
    EXPECT_EQ(values.begin(), values.end());
    for (int i = 0; i < 100; ++i) { // enough to rehash past the initial capacity
        set.Add(i % 50);
    }
    std::vector<int> members(values.begin(), values.end());
    std::sort(members.begin(), members.end());
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(members, expected);
    EXPECT_EQ(set.Count(), 50);
    EXPECT_EQ(values.Count(), 50);
    set.Clear();
    EXPECT_EQ(values.Count(), 0);
    EXPECT_EQ(values.begin(), values.end());
}

// Membership is "the entry holds FillObject": a set filled elsewhere in the
// program answers here only if every unit shares the one placeholder.
TEST(HashSet, FillObjectIsOneObjectForTheWholeProgram) {
    const HashSet<int> set = hashsettest::filledInAnotherUnit();
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.Contains(7));
    EXPECT_TRUE(set.Contains(8));
    EXPECT_FALSE(set.Contains(9));
    HashSet<int> copy = set;
    EXPECT_FALSE(copy.Add(7)) << "a member added in another unit is a member here";
    EXPECT_TRUE(copy.Add(9));
}

TEST(HashSet, NegativeCapacityIsRejected) {
    EXPECT_THROW(HashSet<int>(-1), std::invalid_argument);
}

} // namespace
} // namespace glintway
