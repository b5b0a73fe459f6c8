#include "Tools/PlayerDataBuilder/SceneScriptFields.h"

#include "Platform/ScriptRuntime/FinalizeAll.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Objects/GameObject.h"
#include "Tools/PlayerDataBuilder/JsonScriptFieldStore.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

bool SceneHasFieldValues(const std::vector<SceneGameObjectDescription>& scene)
{
    for (const SceneGameObjectDescription& gameObject : scene)
        for (const std::vector<SceneFieldValue>& fields : gameObject.fields)
            if (!fields.empty())
                return true;
    return false;
}

SceneScriptingScope::SceneScriptingScope(const std::vector<std::string>& assemblies)
{
    // Constructors of engine classes (curves, gradients) call into the engine.
    const char* argv[] = {"player-data-builder"};
    InitializeScripting("", "", 1, argv, &RegisterAllInternalCalls);
    m_Manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Manager->GetAssemblyNames().clear();
    for (const std::string& name : assemblies)
        m_Manager->GetAssemblyNames().push_back(name.c_str());
    m_Manager->AwakeFromLoad(kDidLoadFromDisk);
}

SceneScriptingScope::~SceneScriptingScope()
{
    ::Object::LockRegistry();
    ::Object::DestroyAndFree(m_Manager);
    ::Object::UnlockRegistry();
    // The build deletes the objects it made before their scripting stops, so
    // every script object left is garbage, and the records its finaliser
    // frees (a style's, a curve's) are the build's to free: stopping only
    // finalises what the collector proves unreachable, and a stale stack word
    // from an earlier file's scripting, pointing where one of them was later
    // made, would keep it and its records to the end of the process.
    covane::FinalizeAllObjects();
    CleanupScripting();
}

void CreateSceneScriptInstance(MonoBehaviour& component, const char* scriptClass)
{
    component.RebuildInstance(EngineClass(scriptClass));
}

bool SetSceneScriptFields(MonoBehaviour& component, const SceneObjects& objects, size_t index, size_t entry,
    std::string& error)
{
    const SceneGameObjectDescription& description = (*objects.scene)[index];
    const std::string where = SceneLocation(description);
    const std::string& script = description.scripts[entry];
    ScriptingObjectPtr instance = component.GetInstance();
    if (instance == nullptr)
    {
        error = where + "no instance of " + script + " could be made for its field values";
        return false;
    }
    for (const SceneFieldValue& value : description.fields[entry])
    {
        if (!SetJsonScriptField(instance, script, value, objects, error))
        {
            error = where + "MonoBehaviour(" + script + "): " + error;
            return false;
        }
    }
    return true;
}
