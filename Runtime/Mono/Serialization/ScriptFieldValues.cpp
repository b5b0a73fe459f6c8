#include "Runtime/Mono/Serialization/ScriptFieldValues.h"

#include "Platform/ScriptRuntime/ScriptString.h"

void StringToNative(ScriptingStringPtr string, EngineString& out)
{
    ScriptingStringToUTF8(out, string);
    // An embedded zero character ends the text, as a C string would.
    const size_t length = std::strlen(out.c_str());
    if (length != out.size())
        out.resize(length);
}

void GatherStrings(ScriptTempVector<ScriptTempString>& out, const ScriptArrayRef& array)
{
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
    out.resize_uninitialized((size_t)array.count);
    for (int32_t i = 0; i < array.count; ++i)
        out[(size_t)i] = ScriptReferenceRecord{ScriptingObjectGetInstanceID(ScriptingArrayGetPointer(array.array, i)), {0, 0}};
}
