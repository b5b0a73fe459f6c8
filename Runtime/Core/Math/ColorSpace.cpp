#include "Runtime/Core/Math/ColorSpace.h"

#include <atomic>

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
    ActiveColorSpaceHook hook = s_Hook.load();
    if (hook == nullptr)
        return kUninitializedColorSpace;
    int space = hook();
    if (space == kUninitializedColorSpace)
        return space;
    s_CachedColorSpace.store(space);
    return space;
}

int GetCachedActiveColorSpace()
{
    return s_CachedColorSpace.load();
}
