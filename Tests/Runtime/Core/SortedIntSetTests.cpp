/*
 * Inserts 5, 1, 9, 5, 3, 9 and checks that repeats are refused, that the returned iterator points
 * at the value either way, and that iteration is ascending.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/SortedIntSet.h"

TEST(SortedIntSetTests, InsertKeepsOrderAndRefusesDuplicates)
{
    SortedIntSet<> set;
    const struct { int value; bool inserted; } steps[] = {{5, true}, {1, true}, {9, true}, {5, false}, {3, true}, {9, false}};
    for (const auto& step : steps)
    {
        auto result = set.Insert(step.value);
        EXPECT_EQ(result.second, step.inserted) << step.value;
        EXPECT_EQ(*result.first, step.value);
    }
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{1, 3, 5, 9}));
}
