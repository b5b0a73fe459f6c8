#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/SceneScriptFields.h"

class Object;
struct SerializedFileWriterObject;

// The built-in GUI skin "GameSkin/GameSkin.guiskin" for the built-in
// resource file: its 26 pictures from Data/BuiltinResources/GameSkin (a
// texture each, clamped, at 11001 to 11026 in the order the built-in table
// lists them), the script asset of `GUISkin` (12001) and the skin itself
// (11000), a script behaviour whose fields the description
// "GameSkin.guiskin.json" beside the pictures gives; its references name
// pictures by "GameSkin/<file>" and the default font by "Arial.ttf"
// (`font`). Appends the objects to `objects` and to `made`, which the caller
// deletes before `scripting` ends. Scripting is started in `scripting` when
// none runs. A builder without the engine's script classes adds nothing. False with `error` when a picture or the description cannot be
// read or a field cannot be set.
bool AddDefaultSkin(Object* font, std::vector<SerializedFileWriterObject>& objects, std::vector<Object*>& made,
    std::optional<SceneScriptingScope>& scripting, std::string& error);
