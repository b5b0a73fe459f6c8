#pragma once

#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

class GameObject;
class TagManager;

// Links a scene's game objects one at a time, each once its objects are made
// and after its father: its name, layer, activity and tag, its components
// and its transform under its father's. A large scene can so be made and
// given its fields game object by game object.
class SceneGameObjectLinker
{
public:
    SceneGameObjectLinker(const std::vector<SceneGameObjectDescription>& scene, std::vector<std::string> userTags);
    ~SceneGameObjectLinker();
    SceneGameObjectLinker(const SceneGameObjectLinker&) = delete;
    SceneGameObjectLinker& operator=(const SceneGameObjectLinker&) = delete;

    // Game object `index`, whose objects are `members` of `objects` (indices,
    // in plan order), as far as the file holds them in their planned classes.
    void Link(size_t index, const std::vector<SerializedFileWriterObject>& objects, const std::vector<size_t>& members);
    // The linked game objects by description index (null where none was made).
    std::vector<GameObject*>& GameObjects() { return m_GameObjects; }

private:
    const std::vector<SceneGameObjectDescription>& m_Scene;
    const std::vector<std::string> m_UserTags;
    TagManager* m_BuiltInTags;
    std::vector<GameObject*> m_GameObjects;
};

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
// What SetObjectNativeFields did with one object.
enum class NativeFieldsSet
{
    kSet,
    kFailed,
    // Its fields name other objects and `resolver` was null: the object is unchanged.
    kNeedsReferences,
};
// SetNativeFields for `object` (planned as `planned`) alone. With a null
// `resolver` the object is set only when its fields reference nothing.
NativeFieldsSet SetObjectNativeFields(Object& object, const PlannedObject& planned, const SceneObjects& scene,
    const JsonReferenceResolver* resolver, std::string& message);
// The resolver SetNativeFields uses: references name objects of `scene`.
JsonReferenceResolver SceneReferenceResolver(const SceneObjects& scene);
// The stored fields the scene gives its level managers. False with
// `message` for a class the scene has no level manager of, or a field that
// cannot be set.
bool SetLevelManagerFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const std::vector<SceneComponentDescription>& levelManagers, const SceneObjects& scene, std::string& message);
