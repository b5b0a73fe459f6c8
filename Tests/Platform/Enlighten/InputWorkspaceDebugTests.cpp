/*
 * Checks the bounds and contents of debug point reads on a two-quad input workspace. The valid
 * indices are 0 to 7, so -1 and 8 probe just past either end, and a null workspace counts zero
 * points.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Enlighten/InputWorkspaceDebug.h"
#include "Tests/Platform/Enlighten/EnlightenTestSupport.h"

namespace
{
using namespace enlightentests;

TEST(InputWorkspaceDebugTests, PointsAreReadInsideTheWorkspaceOnly)
{
    GIMadeSystem made;
    std::string error;
    ASSERT_TRUE(MakeGISystem(FacingQuads(0.2f, 2), made, error)) << error;
    const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(made.workspace);
    ASSERT_EQ(points, 8);
    EXPECT_EQ(Enlighten::GetNumberOfPointsInInputWorkspace(nullptr), 0);
    // Three floats per point, each equal to its own index, so a read from a wrong offset shows in
    // the value: point 5 must give 15, 16, 17.
    std::vector<float> lighting((size_t)points * 3);
    for (size_t i = 0; i < lighting.size(); ++i)
        lighting[i] = (float)i;
    Enlighten::InputWorkspaceDebugPoint point;
    Enlighten::InputWorkspaceLitDebugPoint lit;
    for (int32_t index : {-1, points})
    {
        EXPECT_EQ(0, Enlighten::GetInputWorkspaceDebugPoint(made.workspace, &point, index)) << index;
        EXPECT_EQ(0, Enlighten::GetInputWorkspaceLitDebugPoint(made.workspace, &lit, index, lighting.data())) << index;
    }
    EXPECT_EQ(0, Enlighten::GetInputWorkspaceLitDebugPoint(made.workspace, &lit, 0, nullptr));
    ASSERT_EQ(1, Enlighten::GetInputWorkspaceDebugPoint(made.workspace, &point, 5));
    // With four points to a quad, point 5 is the second point of the second quad, whose normal
    // faces down z.
    EXPECT_EQ(point.cluster, 1);
    ASSERT_EQ(1, Enlighten::GetInputWorkspaceLitDebugPoint(made.workspace, &lit, 5, lighting.data()));
    EXPECT_EQ(lit.lighting[0], 15.0f);
    EXPECT_EQ(lit.lighting[2], 17.0f);
    EXPECT_EQ(lit.normal[2], -1.0f);
}
}  // namespace
