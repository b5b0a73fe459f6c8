#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.SceneManagement.SceneManager.

// Starts loading the scene of the build list named `sceneName` (null: by
// `sceneBuildIndex`), single or additive; a scene the build list lacks is
// refused with the scene manager's error. The script-side operation record
// belongs to the rest of the scene manager: the answer is null.
ScriptingObjectPtr SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName,
    int32_t sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame);
