/*
 * Checks the arithmetic that relates interface orientations 1 to 4 to mask bits and rotation
 * transforms, and its use in turning a view. Transforms are tested by round trip: the one computed
 * between two orientations must lead from the first to the second. Angles that can't be mapped
 * must hand back the starting orientation, with a printed line or a recorded assertion as the
 * trace.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Kemra/KemraOSVersion.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UIViewController.h"

namespace
{
std::vector<std::string> s_Assertions;

void RecordAssertion(const char*, int, const char* text)
{
    s_Assertions.push_back(text);
}

TEST(OrientationSupportTests, ClampKeepsZeroToFour)
{
    // 0 is kept as it is; anything outside 0 to 4, negative values included, becomes 1.
    const int cases[][2] = {{0, 0}, {1, 1}, {4, 4}, {5, 1}, {-1, 1}, {7, 1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c[1], ClampOrientation(c[0])) << c[0];
    }
    // The bit for orientation n is 1 << n, so 1 gives 2 and 4 gives 16.
    EXPECT_EQ(2, OrientationMaskBit(1));
    EXPECT_EQ(16, OrientationMaskBit(4));
}

TEST(OrientationSupportTests, TheTransformBetweenTwoOrientationsLeadsFromOneToTheOther)
{
    for (int from = 1; from <= 4; ++from)
    {
        for (int to = 1; to <= 4; ++to)
        {
            EXPECT_EQ(to, OrientationAfterTransform(from, TransformBetweenOrientations(from, to)))
                << from << " -> " << to;
        }
    }
}

TEST(OrientationSupportTests, QuarterTurnsAndUnhandledOrientations)
{
    // The angle is pi/2 rounded to seven decimals, so a quarter turn must be recognized without
    // being exact.
    EXPECT_EQ(1, OrientationAfterTransform(3, CGAffineTransformMakeRotation(-1.5707964)));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(7, OrientationAfterTransform(7, CGAffineTransform()));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(7, OrientationAfterTransform(7, CGAffineTransformMakeRotation(1.5707964)));
    EXPECT_EQ("rotation unhandled: 90\n", ::testing::internal::GetCapturedStdout());
    s_Assertions.clear();
    NSSetAssertionHandler(&RecordAssertion);
    // 0.5 radians is about 28.6 degrees, not a multiple of 90: the assertion fires once and the
    // orientation stays 2.
    EXPECT_EQ(2, OrientationAfterTransform(2, CGAffineTransformMakeRotation(0.5)));
    NSSetAssertionHandler(nullptr);
    ASSERT_EQ(1u, s_Assertions.size());
    EXPECT_EQ("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180", s_Assertions[0]);
    const CGAffineTransform half = TransformForOrientation(2);
    EXPECT_NEAR(-1.0, half.a, 1e-6);
    EXPECT_EQ(1.0, TransformForOrientation(0).a);
}

TEST(OrientationSupportTests, OrientingAViewAQuarterTurnSwapsItsBounds)
{
    KemraComputeOSVersionFlags("9.3");
    UIViewController* controller = UIViewController::Create();
    controller->SetInterfaceOrientation(1);
    UIView* view = UIView::Create(1024, 768);
    OrientView(controller, view, 3);
    // The bounds go from 1024 x 768 to 768 x 1024; the tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(768.0, view->GetBoundsSize().width, 1e-3);
    EXPECT_NEAR(1024.0, view->GetBoundsSize().height, 1e-3);
    EXPECT_NEAR(1.0, view->GetTransform().b, 1e-6);
    // Again to the same orientation: nothing changes.
    OrientView(controller, view, 3);
    EXPECT_NEAR(768.0, view->GetBoundsSize().width, 1e-3);
    view->Release();
    controller->Release();
}
} // namespace
