/*
 * Converts orientation numbers to rotations and back, and lays views out by them.
 * TransformForOrientation sets the angle of each number, and the lookup tables in
 * OrientationAfterTransform encode the same angles, so the two must change together. Nothing here
 * keeps state between calls.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <cstdio>

#include "Classes/Kemra/KemraOSVersion.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/UIKit/UIViewController.h"

const char* const kOrientationSupportFile = "Classes/UI/OrientationSupport";

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr double kDegreesPerRadian = 57.29577951308232;
}

int ClampOrientation(int orientation)
{
    return orientation >= 0 && orientation <= 4 ? orientation : 1;
}

int ViewControllerOrientation(const UIViewController* controller)
{
    // A null controller counts as orientation 0, which the clamp keeps.
    return ClampOrientation(controller != nullptr ? controller->GetInterfaceOrientation() : 0);
}

CGAffineTransform TransformForOrientation(int orientation)
{
    switch (orientation)
    {
        case 2:
            return CGAffineTransformMakeRotation(kPi);
        case 3:
            return CGAffineTransformMakeRotation(kHalfPi);
        case 4:
            return CGAffineTransformMakeRotation(-kHalfPi);
        default:
            return CGAffineTransform();
    }
}

CGAffineTransform TransformBetweenOrientations(int from, int to)
{
    // Undoes the first rotation, then applies the second: from 3 to 2 is -90 + 180, a turn of +90
    // degrees.
    return CGAffineTransformConcat(CGAffineTransformInvert(TransformForOrientation(from)), TransformForOrientation(to));
}

int OrientationAfterTransform(int orientation, const CGAffineTransform& transform)
{
    // Rounding to whole degrees absorbs the float error in kPi and kHalfPi, so the exact
    // comparisons below can match.
    const int degrees = int(std::lround(std::atan2(transform.b, transform.a) * kDegreesPerRadian));
    if (degrees == 0)
        return orientation;
    // Indexed by orientation - 1: a +90 turn takes 1 to 3, 3 to 2, 2 to 4 and 4 to 1.
    static const int kQuarter[] = {3, 4, 2, 1};
    static const int kBackQuarter[] = {4, 3, 1, 2};
    static const int kHalf[] = {2, 1, 4, 3};
    const int* table = nullptr;
    if (degrees == 90)
        table = kQuarter;
    else if (degrees == -90)
        table = kBackQuarter;
    else if (degrees == 180 || degrees == -180)
        table = kHalf;
    if (table == nullptr)
    {
        NSHandleAssertionFailure(kOrientationSupportFile, 78,
            "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        std::fflush(stdout);
        return orientation;
    }
    return table[orientation - 1];
}

void OrientView(const UIViewController* controller, UIView* view, int orientation)
{
    // From iOS 8 the target is relative to the controller's own orientation; before that it is
    // absolute.
    const CGAffineTransform target = osAtLeast80
                                         ? TransformBetweenOrientations(ViewControllerOrientation(controller), orientation)
                                         : TransformForOrientation(orientation);
    // Must be worked out before SetTransform replaces the old transform. For a 320x480 view and a
    // +90 change (a 0, b 1, c -1, d 0) the new bounds are 480x320; fabs drops the sign the
    // rotation brings. Repeating the same target leaves the size alone.
    const CGAffineTransform change = CGAffineTransformConcat(CGAffineTransformInvert(view->GetTransform()), target);
    const CGSize size = view->GetBoundsSize();
    view->SetTransform(target);
    view->SetBoundsSize(CGSize{std::fabs(size.width * change.a + size.height * change.c),
        std::fabs(size.width * change.b + size.height * change.d)});
}
