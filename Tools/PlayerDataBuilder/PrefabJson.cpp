/*
 * Turns the JSON text of a prefab into engine objects by treating it as a scene with a single
 * root. The text becomes a list of game object descriptions, their components are checked and laid
 * out as a flat plan, and the planned objects are then created, linked and filled, native fields
 * first and script fields after. A failure at any step returns false with the reason in `error`.
 */
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

#include <nlohmann/json.hpp>

#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/DescriptionJson.h"
#include "Tools/PlayerDataBuilder/ManagerSetup.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuildState.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"
#include "Tools/PlayerDataBuilder/SceneLinker.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

bool ImportPrefabDescription(const AssetImportSource& source, std::string& error)
{
    if (s_Options == nullptr)
    {
        error = "prefabs are imported within a build";
        return false;
    }
    nlohmann::json description;
    std::string problem;
    if (!ParseDescriptionJson(source.bytes, description, problem))
    {
        error = problem;
        return false;
    }
    if (!description.is_object() || description.size() != 1 || !description.contains("gameObject") ||
        !description["gameObject"].is_object())
    {
        error = "a prefab is a JSON object with its one \"gameObject\"";
        return false;
    }
    // The root game object and its children, read as a scene of one root.
    std::vector<SceneGameObjectDescription> prefab;
    if (!ReadPrefabGameObject(description["gameObject"], GetLastPathNameComponent(source.path.c_str()).c_str(),
            prefab, problem))
    {
        error = problem;
        return false;
    }
    std::vector<PlannedObject> plan;
    int64_t next = 0;
    // The whole plan is finished before source.create is first called, so an unknown class or
    // script fails with no object made.
    for (size_t i = 0; i < prefab.size(); ++i)
    {
        for (const SceneComponentDescription& component : prefab[i].components)
        {
            // A scriptEntry of 0 or more indexes this game object's own scripts list; a negative
            // one marks a native component, which is checked by class name below.
            if (component.scriptEntry >= 0 && FindScriptClass(prefab[i].scripts[(size_t)component.scriptEntry]) < 0)
            {
                error = SceneLocation(prefab[i]) + component.label + ": \"script\": \"" +
                    prefab[i].scripts[(size_t)component.scriptEntry] +
                    "\" is not a registered script component or scriptable object class";
                return false;
            }
            if (component.scriptEntry < 0 && ComponentClassID(component.className) < 0)
            {
                error = SceneLocation(prefab[i]) + component.label + ": \"class\": unknown or unsupported component class \"" +
                    component.className + "\"";
                return false;
            }
        }
        // The list is shared by all prefabs of the build, so the check keeps a tag used by several
        // of them in it once.
        if (!prefab[i].tag.empty() && !Contains(s_PrefabUserTags, prefab[i].tag.c_str()))
            s_PrefabUserTags.push_back(prefab[i].tag);
        PlanGameObject(prefab, i, next, plan);
    }
    std::vector<SerializedFileWriterObject> objects;
    for (const PlannedObject& planned : plan)
    {
        // Objects are made in plan order, one for each entry, so both lists stay in step for the
        // linking and field passes. The first one made is what FindImportedAsset returns for this
        // prefab's path.
        Object* object = source.create(planned.classID);
        if (object == nullptr)
        {
            error = FormatString("class %d cannot be created", planned.classID).c_str();
            return false;
        }
        if (planned.script >= 0)
            static_cast<MonoBehaviour*>(object)->SetScriptReference(
                PPtr<MonoScript>::FromInstanceID(ScriptInstanceID((size_t)planned.script)));
        objects.push_back(SerializedFileWriterObject{object, 0, 0, -1});
    }
    const std::vector<GameObject*> gameObjects = LinkScene(objects, plan, prefab, SceneUserTags(*s_Options));
    const SceneObjects prefabObjects{&prefab, gameObjects, source.findAsset};
    if (!SetNativeFields(objects, plan, prefabObjects, error))
        return false;
    if (!NeedsScriptInstances(prefab, plan))
        return true;
    // Set up by the first prefab that needs script instances, then reused by later ones.
    if (!s_BuildScripting)
        s_BuildScripting.emplace(BuilderScriptAssemblies());
    return SetSceneFields(objects, plan, prefabObjects, error);
}
