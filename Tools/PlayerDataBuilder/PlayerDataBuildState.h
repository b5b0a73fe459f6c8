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
// Scene `index`'s descriptions, once its objects have their fields: emptied
// but for the tags, when the build may.
void ReleaseSceneDescriptions(size_t index);

// Scripting for imported assets with script fields (prefabs' script
// components): started by the first such import, it runs until the build's
// objects are gone, since those assets live until their file is written.
extern std::optional<SceneScriptingScope> s_BuildScripting;
