/*
 * Frees the native culling group behind a script object, on an explicit dispose or from the
 * finaliser. Both routes first empty the script object's field, so a later call finds null and
 * does nothing.
 */
#include "artifacts/generated/common/runtime/KemraEngineCullingGroupBindings.h"

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace
{
// The group has no dispose of its own: leaving the manager is the whole of it.
void DisposeGroup(CullingGroup* group)
{
    GetCullingGroupManager().Remove(*group);
    KEMRA_DELETE(group, kMemCulling);
}

// The group, taken out of the script object's field.
CullingGroup* TakeGroup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    // Bound as a reference, so the null written below lands in the script object itself.
    CullingGroup*& field = ScriptingObjectRecordField<CullingGroup>(self);
    CullingGroup* group = field;
    field = nullptr;
    return group;
}
}

void CullingGroup_CUSTOM_Dispose(ScriptingObjectPtr self)
{
    if (CullingGroup* group = TakeGroup(self))
        DisposeGroup(group);
}

void CullingGroup_CUSTOM_FinalizerFailure(ScriptingObjectPtr self)
{
    LogError("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
             "likely result in a crash.");
    CullingGroup* group = TakeGroup(self);
    if (group == nullptr)
        return;
    MainThreadCallbackQueue* queue = GetMainThreadCallbackQueue();
    if (CurrentThreadIsMainThread() || queue == nullptr)
    {
        DisposeGroup(group);
        return;
    }
    // The pointer is captured by value: the field is already empty, and the posted function is now
    // the group's only holder.
    queue->PostFunction([group] { DisposeGroup(group); });
}
