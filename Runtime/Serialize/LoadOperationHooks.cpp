/*
 * Forwards loading's questions and requests to graphics through one installed table. Each call
 * tests its own member, so a partly filled table works too.
 */
#include "Runtime/Serialize/LoadOperationHooks.h"

#include "Runtime/Core/HookSlot.h"

KEMRA_DEFINE_HOOKS(LoadOperationHooks)

uint64_t GetLoadedObjectUploadFence(const Object& object)
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    return hooks.getUploadFence != nullptr ? hooks.getUploadFence(object) : 0;
}

bool IsUploadFencePassed(uint64_t fence)
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    // A missing hook counts as passed; otherwise an item with a fence would stay at the front of
    // the fence queue for good.
    return hooks.isFencePassed == nullptr || hooks.isFencePassed(fence);
}

void ProcessLoadUploads()
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    if (hooks.processUploads != nullptr)
        hooks.processUploads();
}

void IncrementSubstanceLoadsInFlight()
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    if (hooks.incrementSubstanceLoads != nullptr)
        hooks.incrementSubstanceLoads();
}

bool IsSubstanceSystemBusy()
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    // Here a missing hook answers false, since a load is not finished while this returns true.
    return hooks.isSubstanceBusy != nullptr && hooks.isSubstanceBusy();
}

void UpdateSubstanceSystem(bool stopping)
{
    const LoadOperationHooks& hooks = s_Hooks.Get();
    if (hooks.updateSubstances != nullptr)
        hooks.updateSubstances(stopping);
}
