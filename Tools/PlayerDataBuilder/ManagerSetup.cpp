/*
 * Fills the manager objects of a build from its options, the imported assets and the registered
 * script classes. Configure is given one planned object at a time and acts by its class ID;
 * objects of other classes pass through unchanged. The resource list and the shader list are read
 * from s_Imported, so the assets have to be imported before those managers are configured.
 * ConfigureProjectSettings is a separate step for quality and graphics settings, which come from
 * JSON and can fail. Two globals carry data across: s_PrefabUserTags into SceneUserTags, and
 * s_BundleInformation out of the player settings.
 */
#include "Tools/PlayerDataBuilder/ManagerSetup.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
// What the script manager asset opens, in load order.
const char* const kAssemblyNames[] = {"KemraEngine.dll", "Game.dll"};
// The default scene the build lists at index 0, as the project's first
// scene description lists it; its objects are "level0".
constexpr const char kFirstScenePath[] = "Scenes/level0.json";
}

// Read by SceneUserTags, so it has to be complete before the tags are asked for.
std::vector<std::string> s_PrefabUserTags;
// Set when Configure meets the PlayerSettings object; before that it holds only default values.
BundleInformation s_BundleInformation;

namespace
{
// The orientations the interface may take: the default one, or with
// autorotation (4) each one the settings allow.
BundleInformation BundleInformationOf(const PlayerSettings& settings)
{
    // The place in this table is the number of the orientation in the settings, and `allowed`
    // below follows the same order; a change to one needs the same change to the other.
    static const char* const kOrientationNames[] = {"UIInterfaceOrientationPortrait",
        "UIInterfaceOrientationPortraitUpsideDown", "UIInterfaceOrientationLandscapeRight",
        "UIInterfaceOrientationLandscapeLeft"};
    const bool allowed[] = {settings.allowedAutorotateToPortrait, settings.allowedAutorotateToPortraitUpsideDown,
        settings.allowedAutorotateToLandscapeRight, settings.allowedAutorotateToLandscapeLeft};
    BundleInformation information;
    information.identifier = settings.bundleIdentifier.c_str();
    for (int orientation = 0; orientation < 4; ++orientation)
    {
        const bool autorotating = settings.defaultScreenOrientation == 4;
        // With a default of 2 the list is just UIInterfaceOrientationLandscapeRight, whatever the
        // autorotation flags say. With 4 and only the two portrait flags set, it is the two
        // portrait names.
        if (autorotating ? allowed[orientation] : settings.defaultScreenOrientation == orientation)
            information.orientations.push_back(kOrientationNames[orientation]);
    }
    information.activityIndicatorStyle = settings.iosShowActivityIndicatorOnLoading;
    return information;
}
} // namespace

// Lists the tags that have to be added to the built-in ones, each once, in the order of first use:
// scene by scene, then those of the prefabs. The same options and prefab tags give the same order
// on each call.
std::vector<std::string> SceneUserTags(const PlayerDataBuildOptions& options)
{
    // A temporary manager, reset to its built-in tags, serves only to tell which tags exist
    // already. It is deleted before the return, and the result holds copies of the strings.
    TagManager* manager =
        static_cast<TagManager*>(CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    std::vector<std::string> tags;
    for (size_t scene = 0; scene < SceneCount(options); ++scene)
        for (const SceneGameObjectDescription& gameObject : SceneOf(options, scene))
            if (!gameObject.tag.empty() && manager->StringToTag(gameObject.tag.c_str()) < 0 &&
                !Contains(tags, gameObject.tag.c_str()))
                tags.push_back(gameObject.tag);
    for (const std::string& tag : s_PrefabUserTags)
        if (!Contains(tags, tag.c_str()))
            tags.push_back(tag);
    DeleteObject(manager);
    return tags;
}

namespace
{
// The index of `value` in `names`, appended when missing.
template<class Names>
int32_t IndexOfName(Names& names, const std::string& value)
{
    // Because a known name returns its old index, equal names share one entry and indices can be
    // compared in place of strings.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == value.c_str())
            return (int32_t)i;
    names.push_back(value.c_str());
    return (int32_t)names.size() - 1;
}

// Spreads the flat list of start-up methods over the manager's linked tables. Assemblies and
// namespaces are stored once and named by index, a class entry points to both, and a method entry
// points to its class. Two methods of one class give one class entry with a count of 2 and two
// method entries.
void ConfigureInitOnLoad(RuntimeInitializeOnLoadManager& manager, const PlayerDataBuildOptions& options)
{
    for (const PlayerDataBuildOptions::InitOnLoadMethod& method : options.initOnLoadMethods)
    {
        const int32_t assembly = IndexOfName(manager.m_AssemblyNames, method.assembly);
        const int32_t nameSpace = IndexOfName(manager.m_NamespaceNames, method.nameSpace);
        // Stays -1 when no entry matches. Assembly, namespace and class name must all agree, since
        // classes of the same name may live in different namespaces.
        int32_t classIndex = -1;
        for (size_t i = 0; i < manager.m_ClassInfos.size(); ++i)
        {
            const RuntimeInitializeClassInfo& info = manager.m_ClassInfos[i];
            if (info.m_AssemblyNameIndex == assembly && info.m_NamespaceIndex == nameSpace &&
                info.m_ClassName == method.className.c_str())
                classIndex = (int32_t)i;
        }
        if (classIndex < 0)
        {
            RuntimeInitializeClassInfo info;
            info.m_AssemblyNameIndex = assembly;
            info.m_NamespaceIndex = nameSpace;
            info.m_ClassName = method.className.c_str();
            // The place the class's first method will take, so it has to be read before that
            // method is appended below.
            info.m_MethodIndex = (int32_t)manager.m_ClassMethodInfos.size();
            manager.m_ClassInfos.push_back(info);
            classIndex = (int32_t)manager.m_ClassInfos.size() - 1;
        }
        ++manager.m_ClassInfos[(size_t)classIndex].m_NumOfMethods;
        RuntimeInitializeClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = method.method.c_str();
        // The size before the append is the method's own index, so the first method gets 0 and the
        // second gets 1. The order lists refer to methods by this number.
        info.m_OrderNumber = (int32_t)manager.m_ClassMethodInfos.size();
        manager.m_ClassMethodInfos.push_back(info);
        // The position in this array is the meaning of `method.list`, which has to be from 0 to 3;
        // 0 is the list that runs before the Kemra methods. Within a list, methods keep the order
        // of the options.
        RuntimeInitializeOnLoadManager::Order* const lists[] = {&manager.m_BeforeKemraMethodExecutionOrders,
            &manager.m_AfterKemraMethodExecutionOrders, &manager.m_BeforeMethodExecutionOrders,
            &manager.m_AfterMethodExecutionOrders};
        lists[method.list]->push_back(info.m_OrderNumber);
    }
}

// Fills the path table from two sources: imported assets under a resource path, then entries of
// the options that name an object by file and path ID.
void ConfigureResources(ResourceManager& resources, const PlayerDataBuildOptions& options)
{
    for (const ImportedAsset& asset : s_Imported)
    {
        // Only the imports of scene 0 are listed. An asset that produced no objects has nothing to
        // point to, and objects[0] below relies on this test.
        if (asset.scene != 0 || !IsResourcePath(asset.path) || asset.objects.empty())
            continue;
        const EngineString path(ResourcePathOf(asset.path).c_str());
        resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(asset.objects[0]->GetInstanceID())});
        // These go in under the same path as the main object, so one path may have several
        // entries; the main object is inserted first.
        for (Object* object : asset.alsoLoadable)
            resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(object->GetInstanceID())});
    }
    for (const PlayerDataBuildOptions::ResourceEntry& entry : options.resources)
    {
        EngineString path(entry.path.c_str());
        // Paths from the options are stored in lower case: "UI/Menu" becomes "ui/menu".
        ToLowerInPlace(path);
        resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(GetPersistentManager().GetInstanceIDFromPathAndFileID(
                                                   entry.file.c_str(), entry.pathID))});
    }
}

// Every shader the build packs, under the name its text declares, so the
// player finds it by name.
void ConfigureScriptMapper(ScriptMapper& mapper)
{
    // FindImportedShaderName gives null for an object without a recorded shader name, and this
    // test is what allows the cast to Shader.
    for (const ImportedAsset& asset : s_Imported)
        for (Object* object : asset.objects)
            if (const std::string* name = FindImportedShaderName(object->GetInstanceID()))
                mapper.AddShader(static_cast<Shader*>(object), name->c_str());
}
}

// Has to name the same classes as the class ID test in ConfigureProjectSettings.
bool IsProjectSettingsClass(const std::string& className)
{
    return className == "QualitySettings" || className == "GraphicsSettings";
}

const char* const kGraphicsSettingsDescription = "ProjectSettings/GraphicsSettings.json";

// Applies the project's JSON description to a quality or graphics settings object, then the
// overrides the scenes carry. Returns true when there is nothing to apply, and false, with a
// logged error, for a bad description or field.
bool ConfigureProjectSettings(Object& object, const PlayerDataBuildOptions& options)
{
    const int classID = object.GetClassID();
    if (options.contentFolder.empty() ||
        (classID != kQualitySettingsClassID && classID != kGraphicsSettingsClassID))
        return true;
    const std::string className = classID == kQualitySettingsClassID ? "QualitySettings" : "GraphicsSettings";
    const std::string relative = "ProjectSettings/" + className + ".json";
    const std::filesystem::path path = std::filesystem::path(options.contentFolder) / relative;
    std::error_code missing;
    // The file is optional: without it the object keeps its values, and the scenes' overrides
    // below are not applied either.
    if (!std::filesystem::is_regular_file(path, missing))
        return true;
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    // Holds the first problem found. The later steps run only while it is empty, so a single
    // message is logged at the end.
    std::string problem;
    if (description.is_discarded() || !description.is_object() || !description.contains("class") ||
        !description["class"].is_string())
        problem = "a project settings description is a JSON object with its \"class\"";
    else if (description["class"].get<std::string>() != className)
        problem = "\"class\": \"" + className + "\" expected";
    // Quality settings take no references, so this resolver refuses each one it is asked for.
    JsonFieldError error;
    const JsonReferenceResolver noReferences = [](const nlohmann::json&, const std::string&, int32_t&,
                                                   std::string& message) {
        message = "project settings name no assets";
        return false;
    };
    const JsonReferenceResolver firstSceneAssets = [](const nlohmann::json& reference, const std::string& type,
                                                       int32_t& instanceID, std::string& message) {
        if (!reference.contains("asset") || !reference["asset"].is_string())
        {
            message = "project settings name assets ({\"asset\": \"Path\"}) only";
            return false;
        }
        const std::string path = reference["asset"].get<std::string>();
        // Assets are looked up among those imported for scene 0, so a graphics setting can only
        // name an asset which that scene's import has made.
        Object* found = nullptr;
        if (!FindImportedAsset(0, path, found, message))
            return false;
        // An empty or unknown type name gives a negative ID and skips the check. Otherwise the
        // asset's class has to be the type or derive from it, so a texture is refused where a
        // Shader is expected.
        const int classID = type.empty() ? -1 : FindClassIDByName(type);
        if (classID >= 0 && !IsDerivedFrom(found->GetClassID(), classID))
        {
            message = "\"" + path + "\" is no " + type;
            return false;
        }
        instanceID = found->GetInstanceID();
        return true;
    };
    const JsonReferenceResolver& references = classID == kGraphicsSettingsClassID ? firstSceneAssets : noReferences;
    if (problem.empty())
    {
        // "class" only says what the description is for and is no field of the object, so it is
        // removed from a copy before the fields are read.
        nlohmann::json fields = description;
        fields.erase("class");
        if (!ReadObjectFieldsFromJson(object, fields, references, error))
            problem = (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
    }
    // A scene may set project settings of its own build among its level
    // managers (a check scene's quality level), over the project's.
    for (const SceneBuildDescription& scene : options.scenes)
        for (const SceneComponentDescription& manager : scene.levelManagers)
        {
            if (!problem.empty() || manager.className != className || manager.fields.empty())
                continue;
            const nlohmann::json fields = nlohmann::json::parse(manager.fields, nullptr, false);
            if (fields.is_discarded() || !ReadObjectFieldsFromJson(object, fields, references, error))
                problem = manager.label + ": " + (error.key.empty() ? std::string() : "\"" + error.key + "\": ") +
                    error.message;
        }
    if (problem.empty())
        return true;
    LogError(FormatString("player-data-builder: %s: %s", relative.c_str(), problem.c_str()));
    return false;
}

// Gives one object the contents that depend on this build. `planned` supplies its path ID and
// script index, and `file` tells apart objects of one class in different files.
void Configure(Object& object, const PlannedObject& planned, const char* file, const PlayerDataBuildOptions& options)
{
    if (object.GetClassID() == ScriptMapper::kClassID)
        ConfigureScriptMapper(static_cast<ScriptMapper&>(object));
    if (object.GetClassID() == PlayerSettings::kClassID)
    {
        PlayerSettings& settings = static_cast<PlayerSettings&>(object);
        // Taken before the gpuSkinning override, which does not affect it.
        s_BundleInformation = BundleInformationOf(settings);
        // A negative option means not given and leaves the setting as it is; 0 turns skinning on
        // the GPU off and a higher value turns it on.
        if (options.gpuSkinning >= 0)
            settings.gpuSkinning = options.gpuSkinning != 0;
    }
    if (object.GetClassID() == RuntimeInitializeOnLoadManager::kClassID)
        ConfigureInitOnLoad(static_cast<RuntimeInitializeOnLoadManager&>(object), options);
    if (object.GetClassID() == ResourceManager::kClassID)
        ConfigureResources(static_cast<ResourceManager&>(object), options);
    const int64_t pathID = planned.pathID;
    // Other files have preload data too; only that of the script assets file is replaced by the
    // list of scripts.
    if (object.GetClassID() == PreloadData::kClassID && std::strcmp(file, kScriptAssetsFile) == 0)
    {
        // Start-up loads what the managers' preload data lists: every script
        // asset is in memory before any scene needs it.
        PreloadData& preload = static_cast<PreloadData&>(object);
        preload.m_Assets.clear();
        for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
            preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(ScriptInstanceID(i)));
    }
    // A negative script index means that the component has no script planned, and its reference is
    // left alone.
    if (object.GetClassID() == MonoBehaviour::kClassID && planned.script >= 0)
        static_cast<MonoBehaviour&>(object).SetScriptReference(
            PPtr<MonoScript>::FromInstanceID(ScriptInstanceID((size_t)planned.script)));
    if (object.GetClassID() == MonoManager::kClassID)
    {
        MonoManager& manager = static_cast<MonoManager&>(object);
        // The lists are cleared first, so names and scripts that the object already held do not
        // remain beside those of this build.
        manager.GetAssemblyNames().clear();
        for (const std::string& name : BuildAssemblyNames(std::begin(kAssemblyNames), std::end(kAssemblyNames)))
            manager.GetAssemblyNames().push_back(name.c_str());
        manager.GetScripts().clear();
        // ScriptInstanceID takes the index in RegisteredScriptClasses. The preload list, the
        // components' script references and this set all use that index, so they name the same
        // script objects.
        for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
            manager.GetScripts().insert(PPtr<MonoScript>::FromInstanceID(ScriptInstanceID(i)));
    }
    if (object.GetClassID() == MonoScript::kClassID)
    {
        // Script objects have consecutive path IDs: kFirstScriptPathID + 2 is the class at index
        // 2. A smaller ID becomes a huge number in the unsigned cast and fails the range check
        // below.
        const size_t index = (size_t)(pathID - kFirstScriptPathID);
        if (index < RegisteredScriptClasses().size())
        {
            MonoScript& script = static_cast<MonoScript&>(object);
            script.Init(RegisteredScriptClasses()[index]);
            // Follows Init, which sets up the class that the name is taken from.
            script.SetName(script.GetScriptClassName().c_str());
        }
    }
    if (object.GetClassID() == TagManager::kClassID)
    {
        // TagManager has a string array type of its own, so the tags are copied over one by one in
        // the order SceneUserTags gave them.
        TagManager::StringArray tags;
        for (const std::string& tag : SceneUserTags(options))
            tags.push_back(tag.c_str());
        static_cast<TagManager&>(object).ApplyReadTags(tags);
    }
    if (object.GetClassID() == BuildSettings::kClassID)
    {
        BuildSettings& build = static_cast<BuildSettings&>(object);
        // A scene's place in this list is its build index, so the order of the options is kept.
        // Without any described scenes, the default path stands alone at index 0.
        build.m_Scenes.clear();
        if (options.scenes.empty())
            build.m_Scenes.push_back(kFirstScenePath);
        for (const SceneBuildDescription& scene : options.scenes)
            build.m_Scenes.push_back(scene.path.c_str());
        build.m_GraphicsAPIs.assign(options.graphicsAPIs.begin(), options.graphicsAPIs.end());
        build.enableDynamicBatching = options.dynamicBatching;
    }
}
