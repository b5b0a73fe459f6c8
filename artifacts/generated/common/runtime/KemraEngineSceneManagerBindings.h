#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.SceneManagement.SceneManager.

// Starts loading the scene of the build list named `sceneName` (null: by
// `sceneBuildIndex`), single or additive; a scene the build list lacks is
// refused with the scene manager's error and answers null, with nothing
// queued. Otherwise the answer is a script AsyncOperation holding the load's
// one reference (released by its InternalDestroy); a scene loaded by name
// (build index -1) is named as asked.
ScriptingObjectPtr SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName,
    int32_t sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame);
