/*
 * Turns managed strings, references and arrays into native temporaries, and instance IDs back into
 * class-checked objects. The gather functions size their output to the array's count, so index i
 * of the result stands for element i even when that element is null. On the way back,
 * ResolveScriptReference looks the object up and passes it through CheckScriptReferenceClass,
 * which swaps an object of the wrong class for null.
 */
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"

void StringToNative(ScriptingStringPtr string, EngineString& out)
{
    ScriptingStringToUTF8(out, string);
    // An embedded zero character ends the text, as a C string would.
    const size_t length = std::strlen(out.c_str());
    // A text of "ab", a zero and "cd" has size 5 but strlen 2, so it is cut to "ab".
    if (length != out.size())
        out.resize(length);
}

void GatherStrings(ScriptTempVector<ScriptTempString>& out, const ScriptArrayRef& array)
{
    // Clearing first makes resize create fresh empty strings. Without it, a null element skipped
    // below would keep the text of an earlier call.
    out.clear();
    out.resize((size_t)array.count);
    EngineString text;
    for (int32_t i = 0; i < array.count; ++i)
    {
        ScriptingStringPtr string = static_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(array.array, i));
        if (string == nullptr)
            continue;
        StringToNative(string, text);
        out[(size_t)i].assign(text.data(), text.size());
    }
}

void GatherReferences(ScriptPlainVector<ScriptReferenceRecord>& out, const ScriptArrayRef& array)
{
    // The storage starts uninitialized, so the loop must write every record, null elements
    // included, and may not skip them as GatherStrings does.
    out.resize_uninitialized((size_t)array.count);
    for (int32_t i = 0; i < array.count; ++i)
        out[(size_t)i] = ScriptReferenceRecord{ScriptingObjectGetInstanceID(ScriptingArrayGetPointer(array.array, i)), {0, 0}};
}

bool ResizeScriptArrayRef(const ScriptTransferRunArguments& context, ScriptArrayRef& array,
    ScriptingClassPtr elementClass, int32_t count)
{
    // This comes before the count check, so without an instance the answer is false even when the
    // count already matches.
    if (context.instance == nullptr)
        return false;
    if (array.array != nullptr && array.count == count)
        return true;
    ScriptingArrayPtr created = ScriptingNewArray(elementClass, count);
    if (created == nullptr)
        return false;
    // The ref changes only once the new array exists; after a failed allocation it still holds the
    // old array and count.
    array = ScriptArrayRef{created, count};
    return true;
}

namespace
{
const char* ClassNameOrUnknown(ScriptingClassPtr klass)
{
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "Unknown";
}
}

ScriptingObjectPtr CheckScriptReferenceClass(ScriptingObjectPtr object, ScriptingClassPtr fieldClass,
    const char* fieldName)
{
    // Without a field class there is nothing to check against, so the object passes unchanged; a
    // null object passes without a log entry.
    if (object == nullptr || fieldClass == nullptr)
        return object;
    ScriptingClassPtr objectClass = ScriptingObjectGetClass(object);
    if (ScriptingClassIsSubclassOf(objectClass, fieldClass))
        return object;
    LogError(FormatString("The object read into script field '%s' is a '%s', which is not a '%s': the field is set to "
                          "null.",
        fieldName != nullptr ? fieldName : "", ClassNameOrUnknown(objectClass), ClassNameOrUnknown(fieldClass)));
    return nullptr;
}

ScriptingObjectPtr ResolveScriptReference(int32_t instanceID, int transferFlags,
    const ScriptFieldDescriptor& descriptor)
{
    ScriptingObjectPtr object = ScriptingObjectFromInstanceID(instanceID, transferFlags);
    return CheckScriptReferenceClass(object, descriptor.elementClass, descriptor.name);
}
