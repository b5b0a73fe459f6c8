#pragma once

#include "Platform/ObjC/ObjCRuntime.h"

// Implementations that answer a number of their own, so a test can tell which
// one a lookup found.
namespace ObjCTestMethods
{
inline int BaseSay()
{
    return 1;
}

inline int DerivedSay()
{
    return 2;
}

inline int ReplacementSay()
{
    return 3;
}

// The answer of the implementation `cls` finds for `selector`, 0 when none.
inline int Call(const ObjCClass* cls, const char* selector)
{
    auto say = ObjCGetImplementation<int (*)()>(cls, selector);
    return say != nullptr ? say() : 0;
}
}
