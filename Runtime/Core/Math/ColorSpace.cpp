/*
 * Answers which colour space is active and converts colours through the sRGB curves.
 * GetActiveColorSpace asks the installed hook on each call and stores a known answer in an atomic,
 * which GetCachedActiveColorSpace reads without calling the hook. The conversions use none of this
 * state.
 */
#include "Runtime/Core/Math/ColorSpace.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<ActiveColorSpaceHook> s_Hook { nullptr };
std::atomic<int> s_CachedColorSpace { kUninitializedColorSpace };
} // namespace

void SetActiveColorSpaceHook(ActiveColorSpaceHook hook)
{
    s_Hook.store(hook);
}

int GetActiveColorSpace()
{
    // Loaded once, so a reset to null on another thread cannot fall between the test and the call.
    ActiveColorSpaceHook hook = s_Hook.load();
    if (hook == nullptr)
        return kUninitializedColorSpace;
    int space = hook();
    // An unknown answer leaves the last known one cached.
    if (space == kUninitializedColorSpace)
        return space;
    s_CachedColorSpace.store(space);
    return space;
}

int GetCachedActiveColorSpace()
{
    return s_CachedColorSpace.load();
}

float GammaToLinearSpace(float value)
{
    // Negative input also takes this branch and stays negative, while LinearToGammaSpace turns it
    // into 0.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666666f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454545f);
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
}
