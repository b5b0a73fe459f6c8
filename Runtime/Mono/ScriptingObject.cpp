#include "Runtime/Mono/ScriptingObject.h"

namespace
{
ScriptingGCHandle DefaultHandleNew(ScriptingObjectPtr)
{
    return 0;
}
void DefaultHandleFree(ScriptingGCHandle) {}
void DefaultSetCachedPtr(ScriptingObjectPtr, void*) {}
void DefaultSetInstanceID(ScriptingObjectPtr, int32_t) {}

const ScriptingObjectHooks kDefaultHooks = {DefaultHandleNew, DefaultHandleFree, DefaultSetCachedPtr, DefaultSetInstanceID};
ScriptingObjectHooks s_Hooks = kDefaultHooks;
}

void SetScriptingObjectHooks(const ScriptingObjectHooks* hooks)
{
    s_Hooks = kDefaultHooks;
    if (hooks == nullptr)
        return;
    if (hooks->gcHandleNew != nullptr)
        s_Hooks.gcHandleNew = hooks->gcHandleNew;
    if (hooks->gcHandleFree != nullptr)
        s_Hooks.gcHandleFree = hooks->gcHandleFree;
    if (hooks->setCachedPtr != nullptr)
        s_Hooks.setCachedPtr = hooks->setCachedPtr;
    if (hooks->setInstanceID != nullptr)
        s_Hooks.setInstanceID = hooks->setInstanceID;
}

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    return s_Hooks.gcHandleNew(object);
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    s_Hooks.gcHandleFree(handle);
}

void ScriptingObjectSetCachedPtr(ScriptingObjectPtr object, void* nativeObject)
{
    s_Hooks.setCachedPtr(object, nativeObject);
}

void ScriptingObjectSetInstanceID(ScriptingObjectPtr object, int32_t instanceID)
{
    s_Hooks.setInstanceID(object, instanceID);
}
