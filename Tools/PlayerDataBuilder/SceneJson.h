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
// game object has its transform, a tag ("tag", else untagged), a layer
// ("layer", 0-31, else 0) and is active unless "active" is false. Its
// components follow in order: each names its class, its other keys are its
// stored fields by the names its transfer gives them; a script component
// names its "script" class and gives its script fields in "fields". The
// build judges classes, fields, values and references ({"ref": "Root/Child"}).
// False with one line in `error` naming the file, the game object's path,
// the component and the key for malformed JSON, an unknown or misplaced key
// of a game object, or a value of the wrong kind; `scene` is then left as it
// was.
// With `levelManagers` the description may also list "levelManagers": the
// scene's render and lightmap settings by class, with their stored fields.
bool ParseSceneJson(const std::string& text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error,
    std::vector<SceneComponentDescription>* levelManagers = nullptr);
