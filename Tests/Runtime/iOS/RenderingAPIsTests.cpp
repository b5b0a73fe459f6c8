/*
 * Checks that KemraMapRenderingAPIs maps 16 to 4, 11 to 3 and 8 to 2 in list order, skips other
 * numbers, and answers 2 alone if nothing was mapped and there is room.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/iOS/RenderingAPIs.h"

TEST(RenderingAPIsTests, MapsTheBuildListWithinTheRoom)
{
    // Duplicates are kept, and the room cuts the list short: {11, 11, 8, 16} with room for 3 gives
    // {3, 3, 2}.
    const struct { std::vector<int> graphicsAPIs; int room; std::vector<int> expected; } cases[] = {
        {{}, 4, {2}},
        {{16, 8}, 4, {4, 2}},
        {{11, 11, 8, 16}, 3, {3, 3, 2}},
        {{5, 99}, 4, {2}},
        {{16, 11, 8}, 4, {4, 3, 2}},
        // Only the first `room` entries are walked: an unknown one there leaves nothing, so the fallback.
        {{5, 16}, 1, {2}},
        {{16}, 0, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<int> out(8, -1);
        const int count = KemraMapRenderingAPIs(c.room, out.data(), c.graphicsAPIs.data(), int(c.graphicsAPIs.size()));
        ASSERT_EQ(int(c.expected.size()), count) << c.room;
        EXPECT_EQ(c.expected, std::vector<int>(out.begin(), out.begin() + count));
        // Nothing past what was answered is touched.
        for (size_t i = size_t(count); i < out.size(); ++i)
            EXPECT_EQ(-1, out[i]);
    }
}

TEST(RenderingAPIsTests, AMissingListGivesOpenGLES2)
{
    int out[2] = {-1, -1};
    // A null list gives the fallback even though the count claims three entries.
    EXPECT_EQ(1, KemraMapRenderingAPIs(2, out, nullptr, 3));
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(0, KemraMapRenderingAPIs(2, nullptr, nullptr, 0));
}
