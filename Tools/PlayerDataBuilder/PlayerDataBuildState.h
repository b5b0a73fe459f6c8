#pragma once

#include <optional>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"

// What a running build shares between its steps; set and cleared by
// BuildPlayerData.
// The options of the build running, for the importers it calls.
extern const PlayerDataBuildOptions* s_Options;
// The same options when the caller lets the build empty what it has used.
extern PlayerDataBuildOptions* s_ReleasableOptions;
// Scene `index`'s descriptions, once its objects have their fields: emptied,
// the first game object of each tag kept for its tag, when the build may.
void ReleaseSceneDescriptions(size_t index);
// Whether the build may empty scene `index`'s descriptions.
bool SceneDescriptionsReleasable(size_t index);
// Game object `gameObject` of scene `index` emptied but for its tag, once its
// objects have their fields, when the build may.
void ReleaseGameObjectDescription(size_t index, size_t gameObject);

// Scripting for imported assets with script fields (prefabs' script
// components): started by the first such import, it runs until the build's
// objects are gone, since those assets live until their file is written.
extern std::optional<SceneScriptingScope> s_BuildScripting;
