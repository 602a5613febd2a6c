#include "utils/HashSet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace glintway {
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

TEST(HashSet, FillObjectIsSharedPerMemberType) {
    HashSet<int> a;
    HashSet<int> b;
    a.Add(1);
    b.Add(1);
    EXPECT_NE(static_cast<const void*>(&HashSet<int>::FillObject),
              static_cast<const void*>(&HashSet<std::string>::FillObject));
    EXPECT_TRUE(a.Contains(1));
    EXPECT_TRUE(b.Contains(1));
}

TEST(HashSet, NegativeCapacityIsRejected) {
    EXPECT_THROW(HashSet<int>(-1), std::invalid_argument);
}

} // namespace
} // namespace glintway
