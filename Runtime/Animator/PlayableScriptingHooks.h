#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

class Playable;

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
};

// Copies `hooks`; null removes them.
void SetPlayableScriptingHooks(const PlayableScriptingHooks* hooks);
const PlayableScriptingHooks& GetPlayableScriptingHooks();
