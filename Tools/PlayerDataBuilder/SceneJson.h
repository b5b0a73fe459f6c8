#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// A scene description in JSON, `fileName` naming it in messages:
//   {"gameObjects": [{"name": "Probe", "components": [
//       {"class": "Transform"},
//       {"class": "MonoBehaviour", "script": "Game.Runner",
//        "fields": {"count": 3, "label": "abc", "target": {"ref": "Other"}}}]}]}
// Game objects may list "children", whose transforms theirs fathers; each
// game object has its transform, in layer "layer" (0-31,
// else 0) and active unless "active" is false; its script components
// follow in order, each with its field values by name (numbers, true/false,
// text, or a reference {"ref": "Root/Child"} to another game object of
// the scene by path or name; names are unique in a scene). False with one line in `error` naming the file, the game object's
// path, the component and the key for malformed JSON, an unknown or
// misplaced key, an unknown class, or a value of the wrong kind; `scene` is
// then left as it was.
bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error);
// The same, where a game object may also have a legacy animation component:
//   {"class": "Animation", "clips": ["../Animations/Spin.json"], "playAutomatically": true, "wrapMode": 0}
// (clip description files relative to the scene file, the first the default
// clip), returned in `animations` with their game objects' indices.
bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::vector<SceneAnimationDescription>* animations,
    std::string& error);
