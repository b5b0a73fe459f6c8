/*
 * Runs a script object's release step and then its base finaliser, in that order.
 */
#include "ScriptAPI/core/HandleFinalizer.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace KemraEngine
{
void FinalizeHandleObject(covane::Object* self, void (*release)(covane::Object* self), const char* baseTypeName)
{
    // Holds the exception until the base finaliser has run; letting it escape at once would skip
    // that step.
    covane::Object* raised = nullptr;
    try
    {
        release(self);
    }
    catch (...)
    {
        raised = covane::ExceptionFromCurrent();
    }
    covane::Class* base = covane::ClassFromFullName(baseTypeName);
    if (base != nullptr && base->finalizer != nullptr)
        base->finalizer(self);
    if (raised != nullptr)
        LogScriptingException(raised, 0, nullptr);
}
}
