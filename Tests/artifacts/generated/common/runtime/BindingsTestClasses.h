#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/Behaviours.h"

// Script classes of "KemraTests.dll" (namespace "KemraTests") that the
// binding tests and benchmarks call through the engine's natives.
namespace kemrabindings
{
constexpr const char* kAssembly = "KemraTests.dll";

// The class of that name in namespace "KemraTests" of the test assembly.
ScriptingClassPtr TestClass(const char* name);

// A script component that counts what reaches it.
struct Receiver : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.Receiver";
    int32_t pings;
    int32_t lastValue;
    int32_t ticks;
    int32_t routineSteps;
    int32_t routineDone;

    void Ping(int32_t value)
    {
        ++pings;
        lastValue = value;
    }
    void Tick() { ++ticks; }
    // Counts a step, yields null twice, then marks itself done.
    covane::CoroutineEnumerator* Routine();
};

// A script component with no methods of its own (the other components of
// the message benchmark's game object).
struct Bystander : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.Bystander";
};

// A scriptable object whose constructor counts its runs and chains to the
// base constructor, as a script's does.
struct Settings : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "KemraTests.Settings";
    static inline int s_Constructed = 0;
    int32_t value;
    void Construct()
    {
        ++s_Constructed;
        ScriptableObject::Construct();
    }
};

// An abstract scriptable object class: nothing may be made of it.
struct AbstractSettings : KemraEngine::ScriptableObject
{
    static constexpr const char* kScriptTypeName = "KemraTests.AbstractSettings";
};

// What the log forwarder delivered to the script side.
struct ForwardedLine
{
    std::string message;
    int32_t type;
    bool mainThread;
};

// Stands in for the script side's log event: the method the forwarder calls.
// With `s_LogFromHandler` it logs a line of its own from inside the call.
struct LogListener : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraTests.LogListener";
    static inline bool s_LogFromHandler = false;
    static void Receive(covane::String* message, covane::String* stackTrace, int32_t type, bool mainThread);
};
std::vector<ForwardedLine>& ForwardedLines();
// Points the common classes' log callback at LogListener.Receive.
void ListenToScriptLogEvent();
}
