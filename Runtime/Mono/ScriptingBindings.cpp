/*
 * Backs the binding templates with the work that needs no type parameter: checking a registry
 * entry before its untyped function pointer reaches a slot, and converting engine values to and
 * from script objects. A failed native or tag lookup raises a script exception, while a wrapper or
 * array that cannot be created comes back as null. Results are kept by the callers, in their slots
 * and record handles.
 */
#include "Runtime/Mono/ScriptingBindings.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/TagManager.h"

void RegisterInternalCallDeclared(const char* name)
{
    covane::RegisterInternalCallDeclared(name);
}

covane::InternalCallFunction ResolveInternalCallForSlot(const char* requestedName, const char* signature)
{
    covane::InternalCallEntry entry{};
    if (!covane::ResolveInternalCall(requestedName, entry))
        covane::RaiseNew("System", "MissingMethodException", requestedName);
    // Tested before the signature, so a declared name is reported as unimplemented whatever type
    // its entry carries.
    if (entry.function == nullptr)
        covane::RaiseNew("System", "NotImplementedException",
            FormatString("%s has no native implementation yet", requestedName).c_str());
    // The slots cast the result to their own function type, so a mismatch let through would call
    // the native with the wrong arguments.
    if (entry.signatureHash != covane::InternalCallSignatureHash(signature))
        covane::RaiseNew("System", "InvalidCastException",
            FormatString("%s is registered as %s and called as %s", requestedName, entry.signature, signature).c_str());
    return entry.function;
}

ScriptingObjectPtr GetOrCreateScriptWrapper(void* record, ScriptingGCHandle& recordHandle, ScriptingClassPtr klass)
{
    if (record == nullptr)
        return nullptr;
    if (ScriptingObjectPtr alive = ScriptingGCHandleGetTarget(recordHandle))
        return alive;
    // The old handle has no live target. Zeroing it after the free keeps a failed allocation from
    // leaving a freed handle in the record, which the next call would query and free again.
    ScriptingGCHandleFree(recordHandle);
    recordHandle = 0;
    ScriptingObjectPtr wrapper = ScriptingNewObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize) = record;
    recordHandle = ScriptingGCHandleNew(wrapper);
    return wrapper;
}

ScriptingArrayPtr StringVectorToScriptingArray(const EngineStringArray& strings)
{
    ScriptingClassPtr stringClass = nullptr;
    if (ScriptingManager* manager = GetScriptingManager())
        stringClass = manager->GetCoreClasses().string;
    if (stringClass == nullptr)
        stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    // An empty vector gives an array of length zero, not null.
    ScriptingArrayPtr array = ScriptingNewArray(stringClass, static_cast<int>(strings.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int>(i),
            ScriptingStringNewLength(strings[i].data(), strings[i].size()));
    return array;
}

int StringToTagFromScript(ScriptingStringPtr name)
{
    if (IsNullScriptingString(name))
        RaiseNullExceptionFormat("Tag: tag name is null.");
    EngineString text;
    ScriptingStringToUTF8(text, name);
    const int tag = GetTagManager().StringToTag(text.c_str());
    // Callers never see -1, so they need no test of their own.
    if (tag == -1)
        RaiseKemraException("Tag: %s is not defined.", text.c_str());
    return tag;
}
