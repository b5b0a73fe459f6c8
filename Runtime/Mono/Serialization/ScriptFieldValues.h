#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"

// Managed values of script fields made native for the writing kinds (and
// made managed again for the reading ones): arrays
// gathered into temporary native vectors of exactly their count, strings as
// UTF-8, references as instance IDs, and the wrapped engine classes
// (AnimationCurve, Gradient, RectOffset, GUIStyle) copied out of the native
// value their script object points at; a null wrapper stands for the
// default native value, which is what a newly constructed one holds.
// Temporaries carry kMemTempAlloc.

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc>> ScriptTempString;
template<class T>
using ScriptTempVector = std::vector<T, stl_allocator<T, kMemTempAlloc, 16>>;
template<class T>
using ScriptPlainVector = dynamic_array<T, 16>;

// An object reference as the transfer kinds move it: the instance ID and two
// words that stay zero.
struct ScriptReferenceRecord
{
    int32_t instanceID;
    int32_t reserved[2];
};
static_assert(sizeof(ScriptReferenceRecord) == 12, "reference records are 12 bytes");

// The native value a wrapped script object points at, in its first field
// after the header; null for a null object or a null pointer.
template<class Native>
Native* GetWrappedNativeValue(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    return *reinterpret_cast<Native**>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize);
}

// UTF-8, cut at the first zero character; a null string gives "".
void StringToNative(ScriptingStringPtr string, EngineString& out);

// Resizes `out` to the count and copies each element's bytes.
template<class T>
void GatherPlainValues(ScriptPlainVector<T>& out, const ScriptArrayRef& array)
{
    out.resize_uninitialized((size_t)array.count);
    if (array.count > 0)
        std::memcpy(out.data(), ScriptingArrayElementAddress(array.array, 0, (int)sizeof(T)),
            (size_t)array.count * sizeof(T));
}

void GatherStrings(ScriptTempVector<ScriptTempString>& out, const ScriptArrayRef& array);
void GatherReferences(ScriptPlainVector<ScriptReferenceRecord>& out, const ScriptArrayRef& array);

// A null element leaves the default value and creates nothing.
template<class Native>
void GatherWrappedValues(ScriptTempVector<Native>& out, const ScriptArrayRef& array)
{
    out.clear();
    out.resize((size_t)array.count);
    for (int32_t i = 0; i < array.count; ++i)
        if (const Native* value = GetWrappedNativeValue<Native>(ScriptingArrayGetPointer(array.array, i)))
            out[(size_t)i] = *value;
}

// ---- To managed, for the reading kinds ----

// The wrapped value into `object`'s native value; a null object is first
// created (constructor run). Answers the object, null when none could be made.
template<class Native>
ScriptingObjectPtr StoreWrappedValue(ScriptingObjectPtr object, ScriptingClassPtr klass, const Native& value)
{
    if (object == nullptr)
        object = NewConstructedScriptObject(klass);
    if (Native* native = GetWrappedNativeValue<Native>(object))
        *native = value;
    return object;
}

// Whether the elements are kept: not without a holder. An equal count keeps
// the array in place; any other count puts a new array of exactly that many
// elements into the ref, which other holders of the old one never see.
bool ResizeScriptArrayRef(const ScriptTransferRunArguments& context, ScriptArrayRef& array,
    ScriptingClassPtr elementClass, int32_t count);

// The object, or null (logged) when it is not of the field's class: script
// code would use it as one.
ScriptingObjectPtr CheckScriptReferenceClass(ScriptingObjectPtr object, ScriptingClassPtr fieldClass,
    const char* fieldName);
// A stored or remapped instance ID as the object a reference field of
// `descriptor` receives: resolved with the transfer's flags, class-checked.
ScriptingObjectPtr ResolveScriptReference(int32_t instanceID, int transferFlags,
    const ScriptFieldDescriptor& descriptor);
