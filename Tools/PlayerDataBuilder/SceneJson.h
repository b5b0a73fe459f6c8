#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
// the component and the key for malformed JSON, a key named twice in one
// object, a NUL in a key or a name, an unknown or misplaced key of a game
// object, a value of the wrong kind, a field value nested deeper than 64
// levels or a hierarchy deeper than 1000 game objects; `scene` is then left
// as it was.
// With `levelManagers` the description may also list "levelManagers": the
// scene's render and lightmap settings by class, with their stored fields.
bool ParseSceneJson(std::string text, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error,
    std::vector<SceneComponentDescription>* levelManagers = nullptr);

// A prefab's root game object (already parsed) and its children, read as a
// scene of that one root, `fileName` naming it in messages.
bool ReadPrefabGameObject(const nlohmann::json& gameObject, const std::string& fileName,
    std::vector<SceneGameObjectDescription>& scene, std::string& error);
