#pragma once

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"

// Small pieces that the engine assembly's classes share.
namespace KemraEngine
{
// Runs a class's static constructor once, from the first member that needs
// its static fields.
template<void (*StaticConstruct)()>
void EnsureStaticallyConstructed()
{
    static bool s_Constructed = false;
    if (s_Constructed)
        return;
    s_Constructed = true;
    StaticConstruct();
}

// The unboxed value when `other` is a boxed T itself (no other type, even of
// the same layout), else null.
template<class T>
const T* UnboxExactly(covane::Object* other)
{
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    if (other == nullptr || covane::ObjectGetClass(other) != klass)
        return nullptr;
    return static_cast<const T*>(covane::UnboxValue(other));
}
}
