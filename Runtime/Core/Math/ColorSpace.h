#pragma once

#include "Runtime/Core/Math/Color.h"

// The colour space rendering works in: -1 not known yet (no player settings),
// 0 gamma, 1 linear.
enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// Answers the player settings' desired colour space, or -1 while there are no
// player settings. Set once by the player settings; may be reset to null.
typedef int (*ActiveColorSpaceHook)();
void SetActiveColorSpaceHook(ActiveColorSpaceHook hook);

// Asks the hook (-1 without one) and caches a known answer. Any thread.
int GetActiveColorSpace();
// The last known answer; -1 until one was found. Any thread.
int GetCachedActiveColorSpace();

// The colour curves of the sRGB transfer, per channel: below the knee the
// straight segment, up to 1 the 2.4 power, above 1 the plain 2.2 power (HDR
// intensities). Lights, render settings, colour properties and texture decode
// values all convert through these two.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
// The same on the red, green and blue of a colour; alpha is kept.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color);
ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color);
