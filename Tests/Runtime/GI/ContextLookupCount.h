#pragma once

#include "Runtime/Objects/GameManager.h"

// The manager-context lookups the program made, by slot. test_gi links with
// the lookup wrapped (its CMakeLists.txt), so every call the engine's
// libraries make passes through a counter here on its way to the real one:
// a test can hold a frame to the lookups it may cost.
namespace gitests
{
struct ContextLookups
{
    int bySlot[kManagerCount] = {};
    int total = 0;
};

// The lookups since the last reset.
ContextLookups GetContextLookups();
void ResetContextLookups();
}
