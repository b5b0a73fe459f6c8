#pragma once

#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DelayedCallManager.h"

// What a coroutine asks of the layers above scripting about the values it
// yields. The web request's natives install these at engine start; until then
// (and for a null member) a yielded request waits one frame like any value.
//
// Thread safety: installed on the main thread before scripts run; called on
// the main thread.
struct CoroutineHooks
{
    // For a yielded script web request that holds a native request: queues
    // `callback` (object, userData) for the first frame after the request is
    // done and `cleanup` (userData) for when that call is gone, and answers
    // true. A disposed request queues nothing and answers false. Nothing is
    // called before the next frame.
    bool (*callWhenWebRequestDone)(ScriptingObjectPtr request, DelayedCallback* callback, Object* object,
        void* userData, CleanupUserData* cleanup);
};

// Copies `hooks`; null removes them.
void SetCoroutineHooks(const CoroutineHooks* hooks);
const CoroutineHooks& GetCoroutineHooks();
