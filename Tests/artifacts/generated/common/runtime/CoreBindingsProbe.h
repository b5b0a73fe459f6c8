#pragma once

#include <string>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Behaviours.h"

// The core bindings' check in a whole player: a script component of
// "KemraTests.dll" whose Start creates and finds scriptable objects, queries
// components past an inactive child, sends a message with a value, queues an
// invoke and a coroutine by name, stores a preference under an "@" key,
// draws from an empty random range, logs a line that comes back through the
// log forwarder and asks for a child out of range. Once the invoke and the
// coroutine are due it logs "CoreBindingsProbe: <n> of 10 checks passed"
// (naming the failed checks) with Debug.Log.
namespace kemrabindings
{
struct CoreBindingsProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.CoreBindingsProbe";
    int32_t updates;
    int32_t routineFinishedAt;
    int32_t reported;

    void Start();
    void Update();
    covane::CoroutineEnumerator* Routine();

    // The result once reported: checks passed (-1 before) and the failed ones.
    static inline int s_Passed = -1;
    static inline std::string s_Failed;
};
}
