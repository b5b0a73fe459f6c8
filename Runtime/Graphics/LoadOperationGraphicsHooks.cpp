/*
 * Forwards the loader's questions about uploads and procedural materials to the graphics systems
 * through one constant table of functions.
 */
#include "Runtime/Graphics/LoadOperationGraphicsHooks.h"

#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Serialize/LoadOperationHooks.h"

namespace
{
uint64_t GetUploadFence(const Object& object)
{
    return GetAsyncUploadManager().GetObjectFence(object);
}

bool IsFencePassed(uint64_t fence)
{
    return GetAsyncUploadManager().IsFencePassed(fence);
}

void IncrementSubstanceLoads()
{
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->IncrementLoadsInFlight();
}

bool IsSubstanceBusy()
{
    // Without a substance system the answer is false, so loading has nothing to wait for.
    SubstanceSystem* substance = GetSubstanceSystem();
    return substance != nullptr && substance->IsBusy();
}

void UpdateSubstances(bool stopping)
{
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->Update(stopping);
}

// The entries are positional and must follow the member order of LoadOperationHooks. Static
// storage keeps the installed pointer valid.
const LoadOperationHooks kHooks = {
    &GetUploadFence, &IsFencePassed, &ProcessAsyncUploads, &IncrementSubstanceLoads, &IsSubstanceBusy, &UpdateSubstances};
}

void InstallLoadOperationGraphicsHooks()
{
    SetLoadOperationHooks(&kHooks);
}
