#include "Runtime/Mono/CullingGroupScriptingSeam.h"

#include <cstdint>

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// The script side reads the records in place, so the buffer's address goes
// as a pointer-sized integer. Groups without a script object (made natively)
// and runs before the script classes are looked up send nothing.
void SendCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClassesIfFilled();
    if (classes == nullptr || classes->sendEvents.IsNull() || group.GetScriptObject() == nullptr)
        return;
    ScriptingInvocation invocation(classes->sendEvents);
    invocation.arguments.AddObject(static_cast<ScriptingObjectPtr>(group.GetScriptObject()));
    invocation.arguments.AddIntPtr(reinterpret_cast<intptr_t>(events));
    invocation.arguments.AddInt(count);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}

const CullingGroupHooks kCullingGroupScriptingHooks = {&SendCullingGroupEvents};
}

void InstallCullingGroupScriptingSeam()
{
    SetCullingGroupHooks(&kCullingGroupScriptingHooks);
}

void RemoveCullingGroupScriptingSeam()
{
    SetCullingGroupHooks(nullptr);
}
