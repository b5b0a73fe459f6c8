#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneJsonRead.h"

// Reads a scene description's text into its game objects (and, with
// `levelManagers`, its level managers) while the text is parsed, as
// ParseSceneJson documents: only the game object being read is held as a
// parsed tree, never the whole scene, so a large scene costs little more
// than its text and the descriptions built from it. Malformed text, a key
// named twice and a NUL in a key are refused before anything the reading
// itself finds; `scene` and `levelManagers` are left as they were on any
// refusal.
bool StreamSceneJson(const std::string& text, const ScenePlace& place, std::vector<SceneGameObjectDescription>& scene,
    std::string& error, std::vector<SceneComponentDescription>* levelManagers);
