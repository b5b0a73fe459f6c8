#pragma once

#include <functional>
#include <string>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Behaviours.h"

class MonoBehaviour;

// Script classes of "KemraTests.dll" for the query, scriptable-object and
// message tests. Each method records "<Class>.<Method>" (with its argument)
// through the script-loop fixture's RecordScriptEvent, under the name of the
// probe's game object (or of the scriptable object).
namespace queryprobes
{
// An interface that QueryB implements and QueryA does not.
struct IQueryMark : covane::Object
{
    static constexpr const char* kScriptTypeName = "IQueryMark";
};

struct QueryA : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "QueryA";
    // Run by Take after it recorded, when set.
    static inline std::function<void(const std::string&)> s_OnTake;
    void Ping();
    void Take(covane::String* text);
    // Records "<Class>.TakeValue <value>" with the value spelled out: "null",
    // "int 7", "float 1.5", "string abc", "array[2](int 1, null)".
    void TakeValue(covane::Object* value);
};

struct QueryB : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "QueryB";
    void Ping();
};

// Derived from QueryA: found by a search for QueryA.
struct QueryDerived : QueryA
{
    static constexpr const char* kScriptTypeName = "QueryDerived";
};

// In a namespace: "QueryProbes.QueryNamed".
struct QueryNamed : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "QueryProbes.QueryNamed";
};

// Receivers whose methods act on their own game object through a hook the
// test sets, then record.
struct QueryActor : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "QueryActor";
    static inline std::function<void(::MonoBehaviour&)> s_OnPing;
    void Ping();
    // Records "QueryActor.Take <text>", then throws InvalidOperationException
    // ("QueryActor.Take refused <text>"): a receiver that fails.
    void Take(covane::String* text);
    // Records "Routine step <n>" at each step, three steps.
    covane::CoroutineEnumerator* Routine();
};

// A scriptable object, and one of an abstract class.
struct QueryData : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "QueryData";
    void Awake();
};
struct QueryAbstractData : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "QueryAbstractData";
};

::MonoBehaviour* NativeOf(covane::Object* self);
}
