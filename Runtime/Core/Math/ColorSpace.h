#pragma once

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
