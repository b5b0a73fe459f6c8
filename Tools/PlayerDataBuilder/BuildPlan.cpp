/*
 * Turns the build options into the ordered list of objects, each a class and a path ID, that one
 * player file holds. PlanFile picks a layout for the global managers, a scene or an asset file,
 * then applies the options' omissions and replacements. A scene goes through SceneOf, PlanScene
 * and PlanGameObject, which pass one running path ID from object to object. Planning does not test
 * names itself, so a scene that CheckScene refuses would put -1 into the plan as a class ID or
 * script index.
 */
#include "Tools/PlayerDataBuilder/BuildPlan.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
// "level0": the first game object and its transform, then the two level
// managers; every further object of the scene follows them.
constexpr int64_t kFirstSceneObjectPathID = 5;
}

// With no scenes in the options, index is ignored; otherwise it must be below the number of
// scenes, as nothing checks it here. The result is a reference into the options or to a static, so
// in the first case it lasts only as long as the options.
const std::vector<SceneGameObjectDescription>& SceneOf(const PlayerDataBuildOptions& options, size_t index)
{
    static const std::vector<SceneGameObjectDescription> defaultScene = [] {
        SceneGameObjectDescription root;
        root.name = "Root";
        root.path = "Root";
        return std::vector<SceneGameObjectDescription>{root};
    }();
    return options.scenes.empty() ? defaultScene : options.scenes[index].gameObjects;
}

// Transforms are refused because PlanGameObject already gives every game object one, and abstract
// classes because no object can be made of them.
int ComponentClassID(const std::string& name)
{
    const int classID = FindClassIDByName(name);
    const ClassRTTI* rtti = classID >= 0 ? ClassIDToRTTI(classID) : nullptr;
    if (rtti == nullptr || rtti->isAbstract || !IsDerivedFrom(classID, Component::kClassID) ||
        IsDerivedFrom(classID, Transform::kClassID))
        return -1;
    return classID;
}

// Stops at the first bad name, so one call logs at most one error.
bool CheckScene(const std::vector<SceneGameObjectDescription>& scene)
{
    for (const SceneGameObjectDescription& gameObject : scene)
    {
        for (const std::string& script : gameObject.scripts)
        {
            if (FindScriptClass(script) < 0)
            {
                LogError(FormatString("player-data-builder: %sgame object \"%s\" names script class \"%s\", which is not "
                                      "a registered script component or scriptable object class",
                    SceneLocation(gameObject).c_str(), gameObject.name.c_str(), script.c_str()));
                return false;
            }
        }
        for (const SceneComponentDescription& component : gameObject.components)
        {
            // A component with a script entry is skipped here, since the loop above has already
            // checked the game object's script names.
            if (component.scriptEntry < 0 && ComponentClassID(component.className) < 0)
            {
                LogError(FormatString("player-data-builder: %s%s: \"class\": unknown or unsupported component class \"%s\"",
                    SceneLocation(gameObject).c_str(), component.label.c_str(), component.className.c_str()));
                return false;
            }
        }
    }
    return true;
}

// Takes consecutive path IDs from next and leaves next at the first free one: a game object with
// two components starting at 7 uses 7 to 10 and leaves 11. A component's scriptEntry must be a
// valid index into the same game object's scripts.
void PlanGameObject(const std::vector<SceneGameObjectDescription>& scene, size_t i, int64_t& next,
    std::vector<PlannedObject>& plan)
{
    const int index = (int)i;
    plan.push_back(PlannedObject{GameObject::kClassID, next++, index, -1});
    plan.push_back(PlannedObject{Transform::kClassID, next++, index, -1});
    for (size_t c = 0; c < scene[i].components.size(); ++c)
    {
        const SceneComponentDescription& component = scene[i].components[c];
        if (component.scriptEntry >= 0)
            plan.push_back(PlannedObject{MonoBehaviour::kClassID, next++, index,
                FindScriptClass(scene[i].scripts[(size_t)component.scriptEntry]), (int)c});
        else
            plan.push_back(PlannedObject{ComponentClassID(component.className), next++, index, -1, (int)c});
    }
}

namespace
{
// The plan must be empty on entry, because the first game object's entries are addressed by fixed
// positions. An empty scene plans nothing, not even the level managers.
void PlanScene(const std::vector<SceneGameObjectDescription>& scene, std::vector<PlannedObject>& plan)
{
    int64_t next = kFirstSceneObjectPathID;
    for (size_t i = 0; i < scene.size(); ++i)
    {
        if (i == 0)
        {
            // The first game object is numbered from 1 with a counter of its own, then its
            // components are renumbered from 5 to leave 3 and 4 to the managers. With two
            // components, IDs 1, 2, 3, 4 become 1, 2, 5, 6, and the second game object starts at
            // 7.
            int64_t first = 1;
            PlanGameObject(scene, i, first, plan);
            // The first game object's components follow the level managers.
            for (size_t p = 2; p < plan.size(); ++p)
                plan[p].pathID = next++;
            // Inserted only after the renumbering, which would otherwise overwrite the managers'
            // IDs too.
            plan.insert(plan.begin() + 2, PlannedObject{kRenderSettingsClassID, 3});
            plan.insert(plan.begin() + 3, PlannedObject{kLightmapSettingsClassID, 4});
            continue;
        }
        PlanGameObject(scene, i, next, plan);
    }
}
}

std::vector<PlannedObject> PlanFile(const char* file, const PlayerDataBuildOptions& options)
{
    std::vector<PlannedObject> plan;
    if (std::strcmp(file, "globalgamemanagers") == 0)
    {
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            const int classID = GetManagerContext().GetClassID(slot);
            // A skipped slot leaves a gap and the later managers keep their IDs: without slot 3,
            // path ID 4 is unused and slot 4 still gets 5.
            if (classID == -1 || std::find(options.omitSlots.begin(), options.omitSlots.end(), slot) != options.omitSlots.end())
                continue;
            plan.push_back(PlannedObject{classID, slot + 1});
        }
    }
    else if (const int scene = SceneOfFile(options, file, false); scene >= 0)
    {
        PlanScene(SceneOf(options, (size_t)scene), plan);
    }
    else
    {
        // Both asset files hold their preload data; the managers' own file
        // also holds a script asset per registered script class.
        plan.push_back(PlannedObject{kPreloadDataClassID, 1});
        // Script class i gets kFirstScriptPathID + i, so its path ID follows from its index among
        // the registered classes.
        if (std::strcmp(file, kScriptAssetsFile) == 0)
            for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
                plan.push_back(PlannedObject{MonoScript::kClassID, kFirstScriptPathID + (int64_t)i});
    }

    for (const PlayerDataBuildOptions::ObjectAt& omit : options.omitObjects)
    {
        if (omit.file == file)
            plan.erase(std::remove_if(plan.begin(), plan.end(), [&](const PlannedObject& o) { return o.pathID == omit.pathID; }),
                plan.end());
    }
    // Runs after the omissions, so an object both omitted and put ends up at the end of the plan
    // instead of in its old place. A replacement keeps the position but drops the links to game
    // object, script and component, which go back to -1.
    for (const PlayerDataBuildOptions::ObjectAt& put : options.putObjects)
    {
        if (put.file != file)
            continue;
        auto at = std::find_if(plan.begin(), plan.end(), [&](const PlannedObject& o) { return o.pathID == put.pathID; });
        if (at != plan.end())
            *at = PlannedObject{put.classID, put.pathID};
        else
            plan.push_back(PlannedObject{put.classID, put.pathID});
    }
    return plan;
}
