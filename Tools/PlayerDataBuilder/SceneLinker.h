#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class GameObject;

// Each game object of the scene gets its name, its transform and its script
// components, each transform its father and children, as far as the file still holds them in their planned classes.
std::vector<GameObject*> LinkScene(std::vector<SerializedFileWriterObject>& objects,
    const std::vector<PlannedObject>& plan, const std::vector<SceneGameObjectDescription>& scene,
    const std::vector<std::string>& userTags);
// The file's script table: one entry per script that its script components
// (scene objects or imported prefabs) use, in first-use order, naming the
// script asset in the managers' assets file; each component names its entry.
std::vector<int> AssignScriptTypes(std::vector<SerializedFileWriterObject>& objects);
// The reader takes a script component's stored fields from the bytes (and,
// with type trees, the stored tree describes them), so every script
// component is stored with its constructed instance, whether the scene gives
// values or not.
bool NeedsScriptInstances(const std::vector<SceneGameObjectDescription>& scene, const std::vector<PlannedObject>& plan);
// Every script component of the scene gets a constructed instance, then
// the components the scene gives values get them. False, with `error`, at
// the first field value that cannot be set.
bool SetSceneFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& error);
// The stored fields the scene describes, set through each class's transfer;
// references name objects of the scene. False, logged, at the first field
// that cannot be set.
bool SetNativeFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& message);
// The stored fields the scene gives its level managers. False with
// `message` for a class the scene has no level manager of, or a field that
// cannot be set.
bool SetLevelManagerFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const std::vector<SceneComponentDescription>& levelManagers, const SceneObjects& scene, std::string& message);
