#pragma once

#include "Runtime/Mono/ScriptingObject.h"

// Natives of the asset, resource and asynchronous-operation script classes.

// KemraEngine.Coroutine::ReleaseCoroutine, called by the handle's finaliser:
// hands the handle's coroutine record to the coroutine clean-up. A null
// handle object or a handle without a record does nothing.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self);

// KemraEngine.AnimationClip::get_length: the clip's length in seconds (the
// end of its curve time range). Raises for a null or destroyed clip.
float AnimationClip_get_length(ScriptingObjectPtr self);
