/*
 * Gives the probe script classes their bodies and describes them to the script runtime in constant
 * tables. A probe method builds one line of text and passes it to Record, which files it under the
 * name of the native object behind the script object. Hooks, yields and the deliberate exception
 * come after that call, so the line is kept whatever follows.
 */
#include "Tests/Runtime/Mono/QueryProbes.h"

#include <cstdio>
#include <string>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace queryprobes
{
namespace
{
// Falls back to "(gone)" when the script object has no native object left, so a call that arrives
// late still shows in the record.
void Record(covane::Object* self, const std::string& event)
{
    ::MonoBehaviour* native = NativeOf(self);
    scriptloop::RecordScriptEvent(native != nullptr ? native->GetName() : "(gone)", event.c_str());
}
}

::MonoBehaviour* NativeOf(covane::Object* self)
{
    // The cached pointer is taken as an ::Object and then downcast without a check, so `self` must
    // be backed by a MonoBehaviour; the scriptable object QueryData passes through here too. A
    // null pointer stays null through both casts.
    return static_cast<::MonoBehaviour*>(static_cast<::Object*>(ScriptingObjectGetCachedPtr(self)));
}

void QueryA::Ping()
{
    // The name comes from the object's own class, so a QueryDerived that inherits this method
    // records "QueryDerived.Ping".
    Record(this, std::string(m_Class->name) + ".Ping");
}

void QueryA::Take(covane::String* text)
{
    const std::string given = text != nullptr ? covane::StringToUTF8(text) : "null";
    Record(this, std::string(m_Class->name) + ".Take " + given);
    if (s_OnTake)
        s_OnTake(given);
}

namespace
{
// Calls itself for array elements: an array holding a boxed 1 and null gives "array[2](int 1,
// null)".
std::string Spelled(covane::Object* value)
{
    if (value == nullptr)
        return "null";
    const std::string name = ScriptingClassGetName(ScriptingObjectGetClass(value));
    if (name == "Int32")
        return "int " + std::to_string(*static_cast<int32_t*>(ScriptingUnboxValue(value)));
    if (name == "Single")
    {
        char text[32];
        // %g drops trailing zeros, so 1.5f reads "float 1.5"; at six significant digits the text
        // fits the buffer.
        std::snprintf(text, sizeof(text), "float %g", *static_cast<float*>(ScriptingUnboxValue(value)));
        return text;
    }
    if (name == "String")
        return "string " + covane::StringToUTF8(reinterpret_cast<covane::String*>(value));
    // Reached by elimination, with no check: a caller may pass only null, the three kinds above or
    // an array of references.
    auto* array = reinterpret_cast<ScriptingArrayPtr>(value);
    const int length = ScriptingArrayGetLength(array);
    std::string text = "array[" + std::to_string(length) + "](";
    for (int i = 0; i < length; ++i)
        text += (i > 0 ? ", " : "") + Spelled(ScriptingArrayGetPointer(array, i));
    return text + ")";
}
}

void QueryA::TakeValue(covane::Object* value)
{
    Record(this, std::string(m_Class->name) + ".TakeValue " + Spelled(value));
}

void QueryB::Ping()
{
    Record(this, "QueryB.Ping");
}

void QueryActor::Ping()
{
    Record(this, "QueryActor.Ping");
    // The hook needs a live native object, so it is skipped when NativeOf returns null; the event
    // is recorded either way.
    if (s_OnPing)
        if (::MonoBehaviour* native = NativeOf(this))
            s_OnPing(*native);
}

void QueryActor::Take(covane::String* text)
{
    const std::string given = text != nullptr ? covane::StringToUTF8(text) : "null";
    Record(this, "QueryActor.Take " + given);
    covane::RaiseNew("System", "InvalidOperationException", ("QueryActor.Take refused " + given).c_str());
}

covane::CoroutineEnumerator* QueryActor::Routine()
{
    for (int step = 1; step <= 3; ++step)
    {
        // Recorded before the yield, so a routine abandoned at its second yield leaves steps 1 and
        // 2 but no step 3.
        Record(this, "QueryActor.Routine step " + std::to_string(step));
        co_yield nullptr;
    }
}

void QueryData::Awake()
{
    Record(this, "QueryData.Awake");
}

namespace
{
using namespace covane;

constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, size_t size,
    uint32_t flags = kTypePublic)
{
    return DeclareClass(kemratests::kAssembly, nameSpace, name, parent, flags, size);
}

// Takes the definition as variadic arguments and makes it a constant first, because registration
// refers to it by name. Each `id` may be used once.
#define QUERY_PROBE_CLASS(id, ...)              \
    constexpr ClassDef k##id = __VA_ARGS__;     \
    COVANE_REGISTER_CLASS(QueryProbe##id, k##id)

QUERY_PROBE_CLASS(IQueryMark, Declare("", "IQueryMark", nullptr, sizeof(IQueryMark),
                                  kTypePublic | kTypeInterface | kTypeAbstract))
constexpr MethodDef kQueryAMethods[] = {
    COVANE_METHOD(QueryA, Ping, kMethodPublic),
    COVANE_METHOD(QueryA, Take, kMethodPublic),
    COVANE_METHOD(QueryA, TakeValue, kMethodPublic),
};
QUERY_PROBE_CLASS(QueryA, WithMethods(Declare("", "QueryA", "KemraEngine.MonoBehaviour", sizeof(QueryA)), kQueryAMethods))
constexpr MethodDef kQueryBMethods[] = {COVANE_METHOD(QueryB, Ping, kMethodPublic)};
// The interface is attached by its script name, not through C++ inheritance.
QUERY_PROBE_CLASS(QueryB, WithInterfaces(WithMethods(Declare("", "QueryB", "KemraEngine.MonoBehaviour", sizeof(QueryB)),
                                             kQueryBMethods),
                              "IQueryMark"))
QUERY_PROBE_CLASS(QueryDerived, Declare("", "QueryDerived", "QueryA", sizeof(QueryDerived)))
QUERY_PROBE_CLASS(QueryNamed, Declare("QueryProbes", "QueryNamed", "KemraEngine.MonoBehaviour", sizeof(QueryNamed)))
constexpr MethodDef kQueryActorMethods[] = {
    COVANE_METHOD(QueryActor, Ping, kMethodPublic),
    COVANE_METHOD(QueryActor, Take, kMethodPublic),
    COVANE_METHOD(QueryActor, Routine, kMethodPublic),
};
QUERY_PROBE_CLASS(QueryActor,
    WithMethods(Declare("", "QueryActor", "KemraEngine.MonoBehaviour", sizeof(QueryActor)), kQueryActorMethods))
constexpr MethodDef kQueryDataMethods[] = {COVANE_METHOD(QueryData, Awake, kMethodPrivate)};
// Awake is declared private, unlike the other probes' methods.
QUERY_PROBE_CLASS(QueryData,
    WithMethods(Declare("", "QueryData", "KemraEngine.ScriptableObject", sizeof(QueryData)), kQueryDataMethods))
QUERY_PROBE_CLASS(QueryAbstractData, Declare("", "QueryAbstractData", "KemraEngine.ScriptableObject",
                                         sizeof(QueryAbstractData), kTypePublic | kTypeAbstract))
#undef QUERY_PROBE_CLASS
}
}
