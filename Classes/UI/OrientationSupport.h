#pragma once

#include "Platform/UIKit/UITouch.h"

class UIViewController;

// The orientation arithmetic of the shell's views: 0 none, 1 portrait, 2
// portrait upside down, 3 and 4 the two landscape orientations (the same
// numbers for the engine and the platform).
// Thread safety: main thread only (the transform functions are pure).

// Keeps 0-4; any other value becomes 1.
int ClampOrientation(int orientation);
// The interface-orientation mask bit of an orientation: 1 shifted left by it.
inline int OrientationMaskBit(int orientation)
{
    return 1 << orientation;
}
// The controller's clamped interface orientation.
int ViewControllerOrientation(const UIViewController* controller);
// A rotation by pi for 2, pi/2 for 3, -pi/2 for 4, the identity otherwise.
CGAffineTransform TransformForOrientation(int orientation);
CGAffineTransform TransformBetweenOrientations(int from, int to);
// The orientation after the transform; a quarter or half turn of an
// orientation outside 1-4 prints "rotation unhandled: %d\n" and keeps it; an
// angle that is no multiple of 90 degrees is reported through the assertion
// handler (the orientation is kept).
int OrientationAfterTransform(int orientation, const CGAffineTransform& transform);
// Sets the view's transform and bounds for the orientation.
void OrientView(const UIViewController* controller, UIView* view, int orientation);

extern const char* const kOrientationSupportFile;
