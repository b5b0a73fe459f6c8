/*
 * Joins the planned objects of a scene into a linked hierarchy and writes the described field
 * values into them. `objects` and `plan` run in parallel, so entry i of the plan says which game
 * object, component and script object i stands for. LinkScene comes first, because references in
 * field values resolve to the game objects it returns. Script instances are then created and
 * filled by SetSceneFields, while SetNativeFields and SetLevelManagerFields read native fields
 * from JSON through a shared kind of resolver. AssignScriptTypes stands apart and only numbers the
 * scripts in use.
 */
#include "Tools/PlayerDataBuilder/SceneLinker.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/ManagerSetup.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
// The number a game object stores for its tag.
uint16_t TagNumber(const std::string& tag, const std::vector<std::string>& userTags, TagManager& builtIn)
{
    // An untagged game object stores 0 without asking the tag manager.
    if (tag.empty())
        return 0;
    const int number = builtIn.StringToTag(tag.c_str());
    if (number >= 0)
        return (uint16_t)number;
    // A user tag's number is its position in the list counted from kFirstUserTag: with user tags
    // {"Enemy", "Door"}, "Door" gets kFirstUserTag + 1. The order of the list therefore decides
    // the stored numbers.
    return (uint16_t)(TagManager::kFirstUserTag + (std::find(userTags.begin(), userTags.end(), tag) - userTags.begin()));
}
}

// The scene is kept by reference and must outlive the linker, while the tags are the linker's own
// copy. The result has one null slot per description from the start, so Link can look up a father
// by index even when that father was not made.
SceneGameObjectLinker::SceneGameObjectLinker(
    const std::vector<SceneGameObjectDescription>& scene, std::vector<std::string> userTags)
    : m_Scene(scene), m_UserTags(std::move(userTags)), m_GameObjects(scene.size(), nullptr)
{
    // One tag manager serves all the lookups of this linker, which owns it and deletes it in its
    // destructor.
    m_BuiltInTags =
        static_cast<TagManager*>(CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_BuiltInTags->Reset();
}

SceneGameObjectLinker::~SceneGameObjectLinker()
{
    DeleteObject(m_BuiltInTags);
}

void SceneGameObjectLinker::Link(
    size_t index, const std::vector<SerializedFileWriterObject>& objects, const std::vector<size_t>& members)
{
    // Without a game object among the members nothing is linked and the slot in m_GameObjects
    // stays null. Children of this index then stay without a father, and references to it are
    // refused as not built.
    GameObject* gameObject = nullptr;
    for (size_t member : members)
        if (objects[member].object->GetClassID() == GameObject::kClassID)
            gameObject = static_cast<GameObject*>(objects[member].object);
    if (gameObject == nullptr)
        return;
    const SceneGameObjectDescription& description = m_Scene[index];
    gameObject->SetName(description.name.c_str());
    gameObject->SetLayer(description.layer);
    gameObject->SetSelfActiveInternal(description.active);
    gameObject->SetTag(TagNumber(description.tag, m_UserTags, *m_BuiltInTags));
    // Recorded before the fathers are looked at, so that game objects linked later can find this
    // one by its description index.
    m_GameObjects[index] = gameObject;
    for (size_t member : members)
    {
        // The members hold the game object itself as well, which must not become its own
        // component. The components are added in plan order.
        Object* object = objects[member].object;
        if (object->GetClassID() != GameObject::kClassID && IsDerivedFrom(object->GetClassID(), Component::kClassID))
            gameObject->AddComponentInternal(static_cast<Component*>(object));
    }
    // Fathers come first, so each child joins its father's list in
    // description order.
    const int parent = description.parent;
    // A negative parent marks a root. A father that was not made leaves the child linked but at
    // the top level.
    if (parent < 0 || m_GameObjects[(size_t)parent] == nullptr)
        return;
    // The child's transform is asked of its game object, which is why the components are added
    // before this point.
    Transform* child = gameObject->QueryTransform();
    Transform* father = m_GameObjects[(size_t)parent]->QueryTransform();
    if (child == nullptr || father == nullptr)
        return;
    // The link is stored on both sides, the child's father and the father's list of children, and
    // the two must agree.
    child->SetParentInternal(father);
    NoteActivationInputChange();
    father->GetChildrenInternal().push_back(child);
}

std::vector<GameObject*> LinkScene(std::vector<SerializedFileWriterObject>& objects,
    const std::vector<PlannedObject>& plan, const std::vector<SceneGameObjectDescription>& scene,
    const std::vector<std::string>& userTags)
{
    // Groups object indices by game object in one pass, which keeps plan order within each group.
    // Plan entries for game objects 0, 0, -1, 1 give members[0] = {0, 1} and members[1] = {3}; the
    // object planned as -1 belongs to no game object and is left out.
    std::vector<std::vector<size_t>> members(scene.size());
    for (size_t i = 0; i < objects.size(); ++i)
        if (plan[i].gameObject >= 0)
            members[(size_t)plan[i].gameObject].push_back(i);
    SceneGameObjectLinker linker(scene, userTags);
    for (size_t index = 0; index < scene.size(); ++index)
        linker.Link(index, objects, members[index]);
    // The list is moved out before the linker goes away. The linker's destructor deletes just its
    // tag manager, so the pointers stay usable.
    return std::move(linker.GameObjects());
}

namespace
{
// The index among the registered script classes of the script a component
// names, -1 for none.
int ScriptIndexOf(const MonoBehaviour& behaviour)
{
    // An instance ID of 0 means no script: the loop condition fails at once and the result is -1.
    const int32_t script = behaviour.GetScript().GetInstanceID();
    for (size_t i = 0; script != 0 && i < RegisteredScriptClasses().size(); ++i)
        if (ScriptInstanceID(i) == script)
            return (int)i;
    return -1;
}
}

// The returned list maps a script table entry to its index among the registered classes.
// Components using registered scripts 7, 3 and 7 give {7, 3}, with script type indices 0, 1, 0 and
// type IDs -1, -2, -1. A component whose script is not registered keeps the values it had.
std::vector<int> AssignScriptTypes(std::vector<SerializedFileWriterObject>& objects)
{
    std::vector<int> scripts;
    for (SerializedFileWriterObject& object : objects)
    {
        if (object.object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        const int script = ScriptIndexOf(static_cast<MonoBehaviour&>(*object.object));
        if (script < 0)
            continue;
        auto found = std::find(scripts.begin(), scripts.end(), script);
        // insert returns an iterator to the new element, so `found` stays valid even if the vector
        // had to grow.
        if (found == scripts.end())
            found = scripts.insert(scripts.end(), script);
        object.scriptTypeIndex = (int16_t)(found - scripts.begin());
        // Each script class has a layout of its own: its own type (and tree).
        object.typeID = -1 - (int32_t)object.scriptTypeIndex;
    }
    return scripts;
}

namespace
{
bool PlansScriptComponents(const std::vector<PlannedObject>& plan)
{
    return std::any_of(plan.begin(), plan.end(), [](const PlannedObject& planned) { return planned.script >= 0; });
}
}

bool NeedsScriptInstances(const std::vector<SceneGameObjectDescription>& scene, const std::vector<PlannedObject>& plan)
{
    return SceneHasFieldValues(scene) || PlansScriptComponents(plan);
}

bool SetSceneFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& error)
{
    // All instances are made before any field is set, since a field may reference a script
    // component further on by its class, and that check needs the component's instance.
    for (size_t i = 0; i < objects.size(); ++i)
        if (plan[i].script >= 0 && objects[i].object->GetClassID() == MonoBehaviour::kClassID)
            CreateSceneScriptInstance(static_cast<MonoBehaviour&>(*objects[i].object),
                RegisteredScriptClasses()[(size_t)plan[i].script]->fullName.c_str());
    // Counts the script components met so far in each game object; the count is the position in
    // the description's `fields`. If game object 2 has script components at objects 5 and 8, they
    // take entries 0 and 1.
    std::vector<size_t> entries(scene.scene->size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (plan[i].script < 0 || plan[i].gameObject < 0 || objects[i].object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        const size_t index = (size_t)plan[i].gameObject;
        const size_t entry = entries[index]++;
        // The counter has already moved on here, so a component without values still uses up its
        // entry and the next one stays aligned.
        if ((*scene.scene)[index].fields[entry].empty())
            continue;
        if (!SetSceneScriptFields(static_cast<MonoBehaviour&>(*objects[i].object), scene, index, entry, error))
            return false;
    }
    return true;
}

// References of stored fields: objects of the scene (or assets) that fit
// the class the field's persistent pointer names.
JsonReferenceResolver SceneReferenceResolver(const SceneObjects& scene)
{
    // The scene is captured by reference, so it must outlive the resolver returned here.
    return [&scene](const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
               std::string& error) {
        // An empty class name, or one the registry does not know, gives -1, and with -1 `fits`
        // accepts an object of any class.
        const int classID = className.empty() ? -1 : FindClassIDByName(className);
        Object* found = nullptr;
        auto fits = [classID](Object& candidate) { return classID < 0 || IsDerivedFrom(candidate.GetClassID(), classID); };
        if (!ResolveSceneReference(scene, reference, fits, found, error))
            return false;
        instanceID = found->GetInstanceID();
        return true;
    };
}

NativeFieldsSet SetObjectNativeFields(Object& object, const PlannedObject& planned, const SceneObjects& scene,
    const JsonReferenceResolver* resolver, std::string& message)
{
    // Objects outside the scene's game objects, and the game objects themselves, have no fields to
    // read here and count as set.
    if (planned.gameObject < 0 || planned.classID == GameObject::kClassID)
        return NativeFieldsSet::kSet;
    const SceneGameObjectDescription& description = (*scene.scene)[(size_t)planned.gameObject];
    // A transform planned without a component entry takes its fields from the description's own
    // transformFields. One planned with an entry is read from that component like any other class.
    const bool isTransform = planned.classID == Transform::kClassID && planned.component < 0;
    if (!isTransform && planned.component < 0)
        return NativeFieldsSet::kSet;
    const std::string& text =
        isTransform ? description.transformFields : description.components[(size_t)planned.component].fields;
    if (text.empty())
        return NativeFieldsSet::kSet;
    // Without a resolver a first reference stops the read, the object left as it was.
    bool referenced = false;
    // Stands in when no resolver is given. The flag tells a field that needs a reference apart
    // from a field that is wrong, since both make the read fail.
    const JsonReferenceResolver noReferences = [&referenced](const nlohmann::json&, const std::string&, int32_t&,
                                                   std::string& error) {
        referenced = true;
        error = "a reference cannot be resolved yet";
        return false;
    };
    JsonFieldError error;
    // parse is used in its throwing form, so the text kept in the description must already be
    // valid JSON.
    if (ReadObjectFieldsFromJson(object, nlohmann::json::parse(text), resolver != nullptr ? *resolver : noReferences, error))
        return NativeFieldsSet::kSet;
    // The message is left untouched in this case, because the caller can try again once it has a
    // resolver.
    if (referenced)
        return NativeFieldsSet::kNeedsReferences;
    const std::string label = isTransform ? "Transform" : description.components[(size_t)planned.component].label;
    message = SceneLocation(description) + label + ": " +
        (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
    return NativeFieldsSet::kFailed;
}

bool SetNativeFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& message)
{
    const JsonReferenceResolver resolver = SceneReferenceResolver(scene);
    // With a resolver passed, kNeedsReferences cannot come back, so anything but kSet is a failure
    // with its message. Objects before the failing one keep the fields they were given.
    for (size_t i = 0; i < objects.size(); ++i)
        if (SetObjectNativeFields(*objects[i].object, plan[i], scene, &resolver, message) != NativeFieldsSet::kSet)
            return false;
    return true;
}

bool SetLevelManagerFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const std::vector<SceneComponentDescription>& levelManagers, const SceneObjects& scene, std::string& message)
{
    const JsonReferenceResolver resolver = SceneReferenceResolver(scene);
    for (const SceneComponentDescription& manager : levelManagers)
    {
        // Project settings a scene sets go to the project's managers.
        if (IsProjectSettingsClass(manager.className))
            continue;
        const int classID = FindClassIDByName(manager.className);
        Object* target = nullptr;
        // Level managers are the objects planned for no game object. The class must match exactly;
        // a derived class does not count.
        for (size_t i = 0; i < objects.size(); ++i)
            if (plan[i].gameObject < 0 && classID >= 0 && objects[i].object->GetClassID() == classID)
                target = objects[i].object;
        if (target == nullptr)
        {
            message = manager.label + ": \"class\": the scene has no level manager of this class "
                                      "(RenderSettings, LightmapSettings)";
            return false;
        }
        JsonFieldError error;
        // A manager described without fields still had to exist in the scene to get here; there is
        // just nothing to read into it.
        if (!manager.fields.empty() &&
            !ReadObjectFieldsFromJson(*target, nlohmann::json::parse(manager.fields), resolver, error))
        {
            message = manager.label + ": " + (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
            return false;
        }
    }
    return true;
}
