#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

class Object;
class Playable;
namespace kinetra
{
struct BehaviourMessageArguments;
}

// The script value handed to "PrepareFrame" and "ProcessFrame": the script
// struct "KemraEngine.Experimental.Director.FrameData".
struct PlayableFrameData
{
    int32_t frameId;
    double time;
    double previousTime;
    float timeScale;
};

// What script playables need of scripting, which lives above this module.
// The scripting bridge installs these when scripting starts and removes them
// when it stops. Until then (and for null members) no node has a script
// object: handles are 0, lookups find nothing and every node is native.
//
// Thread safety: installed on the main thread while no graph runs; the handle
// calls may come from any thread, the lookups and calls from the main thread.
struct PlayableScriptingHooks
{
    ScriptingGCHandle (*newGCHandle)(ScriptingObjectPtr object);
    void (*freeGCHandle)(ScriptingGCHandle handle);
    ScriptingObjectPtr (*getGCHandleTarget)(ScriptingGCHandle handle);
    // A new object of `klass`, its constructor run; null when it cannot be made.
    ScriptingObjectPtr (*newObject)(ScriptingClassPtr klass);
    ScriptingClassPtr (*getObjectClass)(ScriptingObjectPtr object);
    // The first base of `klass` (itself included) that is not a generic
    // instance, searching up to the script playable class.
    ScriptingClassPtr (*firstNonGenericBase)(ScriptingClassPtr klass);
    // `name` in `klass` or its bases up to, not including, the script
    // playable class; the null method when absent.
    ScriptingMethod (*findMethod)(ScriptingClassPtr klass, const char* name);
    // Stores `node` (null to clear) in the wrapper's native-pointer field.
    void (*setNativePointer)(ScriptingObjectPtr wrapper, Playable* node);
    // The calls into script code. A script exception is logged and the
    // caller goes on. `userData` is passed only when `withUserData` is set.
    void (*invokeWithFrameData)(const ScriptingMethod& method, ScriptingObjectPtr target,
        const PlayableFrameData& frame, bool withUserData, ScriptingObjectPtr userData);
    void (*invokeWithFloat)(const ScriptingMethod& method, ScriptingObjectPtr target, float value);
    void (*invokeWithInt)(const ScriptingMethod& method, ScriptingObjectPtr target, int32_t value);

    // State machine behaviours, by instance ID; without these no behaviour
    // runs. The behaviour's script object and the method its class holds in
    // common message slot `slot` (the null method when it has none); null
    // when the behaviour is gone or has no script instance or script cache.
    ScriptingObjectPtr (*findBehaviourMethod)(int32_t instanceID, int32_t slot, ScriptingMethod* method);
    int (*methodParameterCount)(const ScriptingMethod& method);
    // The object's script wrapper, made when it has none yet; null for null.
    ScriptingObjectPtr (*objectScriptWrapper)(Object* object);
    // Calls a behaviour message with the message's leading arguments, then
    // `playable` when it is not null. False when the script threw; the
    // exception is logged with `instanceID`.
    bool (*invokeBehaviourMessage)(const ScriptingMethod& method, ScriptingObjectPtr target,
        const kinetra::BehaviourMessageArguments& arguments, ScriptingObjectPtr playable, int32_t instanceID);
    // True when the behaviour's class carries "SharedBetweenAnimatorsAttribute".
    bool (*isSharedBetweenAnimators)(int32_t instanceID);
};

// Copies `hooks`; null removes them.
void SetPlayableScriptingHooks(const PlayableScriptingHooks* hooks);
const PlayableScriptingHooks& GetPlayableScriptingHooks();
