#pragma once

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Behaviours.h"

class MonoBehaviour;

// Script classes of "KemraTests.dll" for the coroutine tests. What they do is
// recorded through the script-loop fixture's RecordScriptEvent, under the
// name of the probe's game object.
namespace kemratests
{
// A script component whose coroutines the tests start by name.
struct CoroutineProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CoroutineProbe";

    // Set by the tests before the component starts or is destroyed.
    static inline bool s_YieldInStart = false;
    static inline bool s_StartOnDestroy = false;
    static inline float s_OnDestroySeconds = 0.25f;

    ::MonoBehaviour* Native();
    void Note(const std::string& event);

    // Records "Yield begin", yields `value` once, records "Yield resumed".
    covane::CoroutineEnumerator* Yield(covane::Object* value);
    // Yield and YieldTwice with null: a null argument means none, and these
    // take none.
    covane::CoroutineEnumerator* YieldNull();
    covane::CoroutineEnumerator* YieldNullTwice();
    // "YieldTwice begin", `value`, "YieldTwice middle", `value`, "YieldTwice resumed".
    covane::CoroutineEnumerator* YieldTwice(covane::Object* value);
    // Records "Loop <n>" at every step and yields null forever.
    covane::CoroutineEnumerator* Loop();
    // Records "NeverYields ran" and ends inside its first step.
    covane::CoroutineEnumerator* NeverYields();
    // Yields null once, then throws a script exception from MoveNext.
    covane::CoroutineEnumerator* Throws();
    // Yields an enumerator that itself yields null once ("Inner begin",
    // "Inner end"), then records "Nested resumed".
    covane::CoroutineEnumerator* Nested();
    // Yields an enumerator that ends without yielding ("Inner ran"), then
    // records "NestedDone resumed".
    covane::CoroutineEnumerator* NestedDone();
    // Stops all coroutines of its own behaviour from inside its first step,
    // then yields null.
    covane::CoroutineEnumerator* StopsItself();

    covane::CoroutineEnumerator* Start();
    void Update();
    void LateUpdate();
    void FixedUpdate();
    void OnDestroy();
};

// An enumerator whose Current throws: its coroutine ends in its first step.
struct ThrowingCurrent : covane::Object
{
    static constexpr const char* kScriptTypeName = "ThrowingCurrent";
    bool MoveNext() { return true; }
    covane::Object* get_Current();
    void Reset() {}
};

// An enumerator that yields null `steps` times while its field holds an
// object, as a script's enumerator keeps its locals in fields.
struct HoldingEnumerator : covane::Object
{
    static constexpr const char* kScriptTypeName = "HoldingEnumerator";
    covane::Object* held = nullptr;
    int32_t steps = 0;
    bool MoveNext() { return steps-- > 0; }
    covane::Object* get_Current() { return nullptr; }
    void Reset() {}
};

// A new script-side yield instruction of the engine class of that name
// ("WaitForSeconds" with `seconds`, "WaitForFixedUpdate", "WaitForEndOfFrame").
covane::Object* NewYieldInstruction(const char* className, float seconds = 0.0f);
}
