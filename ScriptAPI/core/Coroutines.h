#pragma once

#include "Platform/ScriptRuntime/Metadata.h"
#include "ScriptAPI/core/EngineAssembly.h"

// What a coroutine yields to tell the engine when to resume it, the handle of
// a running coroutine, and the static class through which the engine calls
// script methods by name.
namespace KemraEngine
{
// A reference typed as the base library's enumerator interface.
struct EnumeratorReference : covane::Object
{
    static constexpr const char* kScriptTypeName = "System.Collections.IEnumerator";
};

struct YieldInstruction : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.YieldInstruction";
};

// Made by the engine for a coroutine that is still running after its first
// step; never by script code. Its finaliser gives the record back.
struct Coroutine : YieldInstruction
{
    void* nativeCoroutine;  // the engine's coroutine record
    static constexpr const char* kScriptTypeName = "KemraEngine.Coroutine";

    void ReleaseCoroutine();
    // The class's finaliser: ReleaseCoroutine, then the base finaliser even
    // when the release raised.
    static void Finalize(covane::Object* self);
};

// Resumes after `seconds` on the delayed-call clock.
struct WaitForSeconds : YieldInstruction
{
    float seconds;
    static constexpr const char* kScriptTypeName = "KemraEngine.WaitForSeconds";
    void Construct(float value) { seconds = value; }
};

// Resumes after the next fixed step.
struct WaitForFixedUpdate : YieldInstruction
{
    static constexpr const char* kScriptTypeName = "KemraEngine.WaitForFixedUpdate";
};

// Resumes at the end of the current frame.
struct WaitForEndOfFrame : YieldInstruction
{
    static constexpr const char* kScriptTypeName = "KemraEngine.WaitForEndOfFrame";
};

// An engine operation that runs over several frames. The engine makes the
// script object (no constructor runs) and stores its operation's handle.
// Holds one reference to its engine operation, which its finaliser gives back.
struct AsyncOperation : YieldInstruction
{
    void* m_Ptr;  // the native operation; null when there is none
    static constexpr const char* kScriptTypeName = "KemraEngine.AsyncOperation";

    // Every member on an object without an operation raises
    // NullReferenceException "GetRef".
    bool get_isDone();
    // 0 to 1; a scene load waits at 0.9 while its activation is held back.
    float get_progress();
    // The loading thread takes the highest first; a negative value is
    // logged and stored as 0.
    int32_t get_priority();
    void set_priority(int32_t value);
    // For scene loads: false holds the finished load before it activates.
    bool get_allowSceneActivation();
    void set_allowSceneActivation(bool value);
    void InternalDestroy();
    // The class's finaliser: InternalDestroy when it still holds an
    // operation, then the base finaliser even when the release raised.
    static void Finalize(covane::Object* self);
};

// Called by the engine: a method by name with one argument it cannot pass
// itself, and an enumerator's MoveNext.
struct SetupCoroutine : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SetupCoroutine";

    // Calls `enumerator`'s MoveNext and stores its result, one byte, at
    // `returnValueAddress`. A zero address raises ArgumentException, a null
    // enumerator NullReferenceException.
    static void InvokeMoveNext(EnumeratorReference* enumerator, void* returnValueAddress);
    // Calls the instance method `name` of `target`'s class or a base, public
    // or not, with `argument` as its one argument (no argument when null),
    // and answers its result. The first method of that name whose parameter
    // takes the argument is called; none raises MissingMethodException, a
    // null target NullReferenceException.
    static covane::Object* InvokeMember(covane::Object* target, covane::String* name, covane::Object* argument);
};

// Binding flags of InvokeMember: invoke a method, public and non-public, instance.
constexpr int32_t kInvokeMemberBindingFlags = 0x134;
}
