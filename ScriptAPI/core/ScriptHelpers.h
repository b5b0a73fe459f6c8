#pragma once

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"

// Small pieces that the engine assembly's classes share.
namespace KemraEngine
{
// What the runtime does on entering a member of class T: runs T's static
// constructor (its ".cctor" row) unless it has run, once across threads,
// raising the class's TypeInitializationException when it failed.
template<class T>
void EnsureStaticallyConstructed()
{
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    covane::ClassRunTypeInitializer(klass);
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
