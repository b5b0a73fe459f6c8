#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/ArchiveStorageWriter.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Tools/PlayerDataBuilder/JsonSyntax.h"
#include "Tools/PlayerDataBuilder/StoreResources.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"
#include "Tools/PlayerDataBuilder/DescriptionJson.h"
#include "Tools/PlayerDataBuilder/JsonFieldReader.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

const char* const kPlayerDataFiles[4] = {
    "globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"};
const char* const kPlayerDataArchiveName = "data.kemra3d";

namespace
{
constexpr const char kScriptAssetsFile[] = "globalgamemanagers.assets";
// The script assets follow the preload data in their file.
constexpr int64_t kFirstScriptPathID = 2;
// What the script manager asset opens, in load order.
const char* const kAssemblyNames[] = {"KemraEngine.dll", "Game.dll"};
// The default scene the build lists at index 0, as the project's first
// scene description lists it; its objects are "level0".
constexpr const char kFirstScenePath[] = "Scenes/level0.json";
// "level0": the first game object and its transform, then the two level
// managers; every further object of the scene follows them.
constexpr int64_t kFirstSceneObjectPathID = 5;
// The back ends the player may try, best first (11 OpenGL ES 3, 8 OpenGL ES 2).

bool Contains(const std::vector<std::string>& list, const char* value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool IsKnownFile(const PlayerDataBuildOptions& options, const std::string& file)
{
    const std::vector<std::string> names = PlayerDataFileNames(options);
    return std::find(names.begin(), names.end(), file) != names.end();
}

size_t SceneCount(const PlayerDataBuildOptions& options)
{
    return options.scenes.empty() ? 1 : options.scenes.size();
}

std::string LevelFileName(size_t scene)
{
    return FormatString("level%d", (int)scene).c_str();
}

std::string SharedAssetsFileName(size_t scene)
{
    return FormatString("sharedassets%d.assets", (int)scene).c_str();
}

std::string ResourceFileName(size_t scene)
{
    return FormatString("sharedassets%d.resource", (int)scene).c_str();
}

bool IsResourceFileName(const std::string& file)
{
    const std::string suffix = ".resource";
    return file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The scene whose level file (or, with `sharedAssets`, whose shared assets
// file) `file` is; -1 for the managers' files.
int SceneOfFile(const PlayerDataBuildOptions& options, const char* file, bool sharedAssets)
{
    for (size_t i = 0; i < SceneCount(options); ++i)
        if ((sharedAssets ? SharedAssetsFileName(i) : LevelFileName(i)) == file)
            return (int)i;
    return -1;
}

// The script classes compiled into this program that a project's scripts
// can be: script components and scriptable objects outside the engine's own
// assemblies, usable as such, ordered by assembly, namespace and name so that
// equal programs give equal files.
const std::vector<covane::Class*>& RegisteredScriptClasses()
{
    static const std::vector<covane::Class*> classes = [] {
        std::vector<covane::Class*> found;
        covane::EnsureMetadata();
        covane::Class* behaviour = covane::ClassFromFullName("KemraEngine.MonoBehaviour");
        covane::Class* scriptable = covane::ClassFromFullName("KemraEngine.ScriptableObject");
        struct Walk
        {
            covane::Class* behaviour;
            covane::Class* scriptable;
            std::vector<covane::Class*>* out;
        } walk{behaviour, scriptable, &found};
        covane::ForEachClass(
            [](covane::Class* klass, void* user) {
                Walk& w = *static_cast<Walk*>(user);
                const char* image = covane::ImageGetName(klass->image);
                if (image == nullptr || std::strcmp(image, "KemraEngine.dll") == 0 ||
                    std::strcmp(image, "mscorlib.dll") == 0)
                    return;
                if ((klass->typeFlags & (covane::kTypeAbstract | covane::kTypeInterface)) != 0 ||
                    klass->isGenericDefinition || klass->isInflated)
                    return;
                const bool component = w.behaviour != nullptr && covane::ClassIsSubclassOf(klass, w.behaviour, false);
                const bool asset = w.scriptable != nullptr && covane::ClassIsSubclassOf(klass, w.scriptable, false);
                if (component || asset)
                    w.out->push_back(klass);
            },
            &walk);
        std::sort(found.begin(), found.end(), [](const covane::Class* a, const covane::Class* b) {
            const int byImage = std::strcmp(covane::ImageGetName(a->image), covane::ImageGetName(b->image));
            if (byImage != 0)
                return byImage < 0;
            return std::strcmp(a->fullName.c_str(), b->fullName.c_str()) < 0;
        });
        return found;
    }();
    return classes;
}

// One file's objects as the build makes them: (class, path ID), in order.
struct PlannedObject
{
    int classID;
    int64_t pathID;
    // Scene objects: the game object (index into the scene) they belong to,
    // and for script components their script's index among the registered
    // script classes; -1 otherwise.
    int gameObject = -1;
    int script = -1;
    // For a described component after the transform: its index among the
    // game object's components.
    int component = -1;
};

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

// The index of a script class among the registered ones by its full name
// ("Namespace.Name"), -1 when no registered script class has it.
int FindScriptClass(const std::string& fullName)
{
    const std::vector<covane::Class*>& classes = RegisteredScriptClasses();
    for (size_t i = 0; i < classes.size(); ++i)
        if (std::strcmp(classes[i]->fullName.c_str(), fullName.c_str()) == 0)
            return (int)i;
    return -1;
}

// The user tags the scene's game objects name, in first-use order: the tag
// manager numbers them from its first user tag.
// The user tags of the prefabs imported so far, in import order.
std::vector<std::string> s_PrefabUserTags;

std::vector<std::string> SceneUserTags(const PlayerDataBuildOptions& options)
{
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

// The number a game object stores for its tag.
uint16_t TagNumber(const std::string& tag, const std::vector<std::string>& userTags, TagManager& builtIn)
{
    if (tag.empty())
        return 0;
    const int number = builtIn.StringToTag(tag.c_str());
    if (number >= 0)
        return (uint16_t)number;
    return (uint16_t)(TagManager::kFirstUserTag + (std::find(userTags.begin(), userTags.end(), tag) - userTags.begin()));
}

// The class a described component names, when it can be a further
// component of a game object: a concrete component class other than a
// transform. -1 otherwise.
int ComponentClassID(const std::string& name)
{
    const int classID = FindClassIDByName(name);
    const ClassRTTI* rtti = classID >= 0 ? ClassIDToRTTI(classID) : nullptr;
    if (rtti == nullptr || rtti->isAbstract || !IsDerivedFrom(classID, Component::kClassID) ||
        IsDerivedFrom(classID, Transform::kClassID))
        return -1;
    return classID;
}

// False, with a logged error, when the scene names a script class that is
// not a registered script class or a component class that is none.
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

// A game object's objects: itself, its transform, then its components in order.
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

void PlanScene(const std::vector<SceneGameObjectDescription>& scene, std::vector<PlannedObject>& plan)
{
    int64_t next = kFirstSceneObjectPathID;
    for (size_t i = 0; i < scene.size(); ++i)
    {
        if (i == 0)
        {
            int64_t first = 1;
            PlanGameObject(scene, i, first, plan);
            // The first game object's components follow the level managers.
            for (size_t p = 2; p < plan.size(); ++p)
                plan[p].pathID = next++;
            plan.insert(plan.begin() + 2, PlannedObject{kRenderSettingsClassID, 3});
            plan.insert(plan.begin() + 3, PlannedObject{kLightmapSettingsClassID, 4});
            continue;
        }
        PlanGameObject(scene, i, next, plan);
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

// The assemblies the build's script manager opens: `first` to `last`, then
// those of script classes compiled in from further assemblies (a test
// build's), which are found only in assemblies the manager opens.
std::vector<std::string> BuildAssemblyNames(const char* const* first, const char* const* last)
{
    std::vector<std::string> names(first, last);
    for (covane::Class* klass : RegisteredScriptClasses())
    {
        const char* image = covane::ImageGetName(klass->image);
        if (std::find(names.begin(), names.end(), image) == names.end())
            names.push_back(image);
    }
    return names;
}

int32_t ScriptInstanceID(size_t index)
{
    return GetPersistentManager().GetInstanceIDFromPathAndFileID(kScriptAssetsFile, kFirstScriptPathID + (int64_t)index);
}

// The index of `value` in `names`, appended when missing.
template<class Names>
int32_t IndexOfName(Names& names, const std::string& value)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == value.c_str())
            return (int32_t)i;
    names.push_back(value.c_str());
    return (int32_t)names.size() - 1;
}

void ConfigureInitOnLoad(RuntimeInitializeOnLoadManager& manager, const PlayerDataBuildOptions& options)
{
    for (const PlayerDataBuildOptions::InitOnLoadMethod& method : options.initOnLoadMethods)
    {
        const int32_t assembly = IndexOfName(manager.m_AssemblyNames, method.assembly);
        const int32_t nameSpace = IndexOfName(manager.m_NamespaceNames, method.nameSpace);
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
            info.m_MethodIndex = (int32_t)manager.m_ClassMethodInfos.size();
            manager.m_ClassInfos.push_back(info);
            classIndex = (int32_t)manager.m_ClassInfos.size() - 1;
        }
        ++manager.m_ClassInfos[(size_t)classIndex].m_NumOfMethods;
        RuntimeInitializeClassMethodInfo info;
        info.m_ClassIndex = classIndex;
        info.m_MethodName = method.method.c_str();
        info.m_OrderNumber = (int32_t)manager.m_ClassMethodInfos.size();
        manager.m_ClassMethodInfos.push_back(info);
        RuntimeInitializeOnLoadManager::Order* const lists[] = {&manager.m_BeforeKemraMethodExecutionOrders,
            &manager.m_AfterKemraMethodExecutionOrders, &manager.m_BeforeMethodExecutionOrders,
            &manager.m_AfterMethodExecutionOrders};
        lists[method.list]->push_back(info.m_OrderNumber);
    }
}

// The imported assets of the build, per scene in path order: each source's
// objects in the scene's shared assets file, or why it could not be imported
// (reported where a scene names it).
struct ImportedAsset
{
    size_t scene = 0;
    std::string path;
    std::vector<Object*> objects;
    std::vector<int64_t> pathIDs;
    // Further objects loadable by the path, beside the first.
    std::vector<Object*> alsoLoadable;
    std::string error;
};
std::vector<ImportedAsset> s_Imported;
// The audio bytes of each scene's clips, written as "sharedassets<n>.resource".
std::map<size_t, std::string> s_SceneResources;

// A path under the content folder as descriptions write it: relative, with
// '/' between its parts, none of them empty, "." or "..".
bool IsContentPath(const std::string& path)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Where an asset path of a description lies on disk: under the content
// folder, with links and ".." parts resolved. False when that lands outside
// the content folder: a ".." past its top, an absolute path, or a link inside
// it that points elsewhere (whose target would otherwise be imported).
bool ResolveContentPath(const std::string& contentFolder, const std::string& path, std::string& disk)
{
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(contentFolder, error);
    if (error)
        return false;
    const std::filesystem::path target = std::filesystem::weakly_canonical(root / path, error);
    if (error)
        return false;
    const auto [rootEnd, targetRest] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetRest == target.end())
        return false;
    disk = target.string();
    return true;
}

// Every {"asset": "Path"} in a description's JSON text.
void CollectAssetPaths(const nlohmann::json& value, std::vector<std::string>& paths)
{
    if (value.is_object() && value.size() == 1 && value.contains("asset") && value["asset"].is_string())
        paths.push_back(value["asset"].get<std::string>());
    if (value.is_structured())
        for (const nlohmann::json& child : value)
            CollectAssetPaths(child, paths);
}

void CollectAssetPaths(const std::string& text, std::vector<std::string>& paths)
{
    if (!text.empty())
        CollectAssetPaths(nlohmann::json::parse(text, nullptr, false), paths);
}

// The files under Resources folders of the content folder that an importer takes.
void CollectResourcePaths(const std::string& contentFolder, std::vector<std::string>& paths)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(contentFolder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        if (!it->is_regular_file())
            continue;
        const std::string path = std::filesystem::relative(it->path(), contentFolder).generic_string();
        if ((path.rfind("Resources/", 0) == 0 || path.find("/Resources/") != std::string::npos) &&
            FindAssetImporter(path) != nullptr)
            paths.push_back(path);
    }
}

// The path under its Resources folder, without the suffix, lower-cased: what
// the resources are loaded by.
std::string ResourcePathOf(const std::string& path)
{
    const size_t folder = path.rfind("Resources/");
    std::string name = path.substr(folder + std::strlen("Resources/"));
    const AssetImporter* importer = FindAssetImporter(path);
    name = name.substr(0, name.size() - std::strlen(importer->suffix));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return name;
}

bool IsResourcePath(const std::string& path)
{
    return path.rfind("Resources/", 0) == 0 || path.find("/Resources/") != std::string::npos;
}

void DeleteImportedAssets()
{
    for (ImportedAsset& asset : s_Imported)
        for (Object* object : asset.objects)
            DeleteObject(object);
    s_Imported.clear();
    ForgetImportedShaderNames();
}

bool FindImportedAsset(size_t scene, const std::string& path, Object*& found, std::string& error);

const ImportedAsset* FindImportedAssetEntry(size_t scene, const std::string& path)
{
    for (const ImportedAsset& asset : s_Imported)
        if (asset.scene == scene && asset.path == path)
            return &asset;
    return nullptr;
}

// The import of one scene's assets: where they go, the next free path ID
// there, and the sources being imported (the outer ones wait for the assets
// they name).
struct SceneAssetImport
{
    const PlayerDataBuildOptions& options;
    size_t scene;
    std::string sharedAssetsFile;
    int64_t nextPathID;
    std::vector<std::string> importing;
};

const ImportedAsset& ImportAsset(SceneAssetImport& import, const std::string& path);

// What an importer's source answers for the assets it names: each imported
// into the same file first when it is not yet. Two sources that name each
// other, however far round, cannot be imported one before the other.
bool FindOrImportAsset(SceneAssetImport& import, const std::string& path, Object*& found, std::string& error)
{
    if (Contains(import.importing, path.c_str()))
    {
        std::string chain;
        for (auto it = std::find(import.importing.begin(), import.importing.end(), path); it != import.importing.end(); ++it)
            chain += "\"" + *it + "\" names ";
        error = chain + "\"" + path + "\": assets cannot name each other in a circle";
        return false;
    }
    if (FindImportedAssetEntry(import.scene, path) == nullptr)
        ImportAsset(import, path);
    return FindImportedAsset(import.scene, path, found, error);
}

// Imports one source through its importer into the scene's shared assets;
// the entry holds its objects or why it could not be imported.
const ImportedAsset& ImportAsset(SceneAssetImport& import, const std::string& path)
{
    ImportedAsset asset;
    asset.scene = import.scene;
    asset.path = path;
    std::string disk;
    const bool inside = ResolveContentPath(import.options.contentFolder, path, disk);
    const AssetImporter* importer = inside ? FindAssetImporter(path) : nullptr;
    EngineString bytes;
    if (!inside)
        asset.error = "the asset path \"" + path + "\" lies outside the content folder";
    else if (importer == nullptr)
        asset.error = "no importer takes \"" + path + "\"";
    else if (!IsFileCreated(disk.c_str()) || !ReadTextFile(bytes, disk.c_str()))
        asset.error = "no file \"" + path + "\" in the content folder";
    else
    {
        AssetImportSource source;
        source.path = path;
        source.bytes.assign(bytes.c_str(), bytes.size());
        source.create = [&asset, &import](int classID) -> Object* {
            Object* object = CreateObjectForFile(import.sharedAssetsFile.c_str(), classID, import.nextPathID);
            if (object == nullptr)
                return nullptr;
            object->Reset();
            asset.objects.push_back(object);
            asset.pathIDs.push_back(import.nextPathID++);
            return object;
        };
        source.findAsset = [&import](const std::string& named, Object*& found, std::string& error) {
            return FindOrImportAsset(import, named, found, error);
        };
        source.appendResource = [&import](const std::string& data, std::string& file, uint64_t& offset) {
            std::string& resource = s_SceneResources[import.scene];
            offset = resource.size();
            resource += data;
            file = ResourceFileName(import.scene);
        };
        source.alsoLoadable = [&asset](Object* object) { asset.alsoLoadable.push_back(object); };
        source.readBeside = [&import](const std::string& named, std::string& out) {
            const std::string file = import.options.contentFolder + "/" + named;
            EngineString read;
            if (!IsContentPath(named) || !IsFileCreated(file.c_str()) || !ReadTextFile(read, file.c_str()))
                return false;
            out.assign(read.c_str(), read.size());
            return true;
        };
        import.importing.push_back(path);
        std::string error;
        if (!importer->import(source, error))
            asset.error = path + ": " + error;
        import.importing.pop_back();
    }
    s_Imported.push_back(std::move(asset));
    return s_Imported.back();
}

// Imports what a scene names (and, with the first scene, what lies under
// Resources folders), in path order, into the scene's shared assets file
// after its preload data. False, logged, when a Resources file cannot be
// imported; a named asset that cannot be is reported where the scene names it.
bool ImportSceneAssets(const PlayerDataBuildOptions& options, size_t scene)
{
    std::vector<std::string> paths;
    for (const SceneGameObjectDescription& gameObject : SceneOf(options, scene))
    {
        CollectAssetPaths(gameObject.transformFields, paths);
        for (const SceneComponentDescription& component : gameObject.components)
            CollectAssetPaths(component.fields, paths);
        for (const std::vector<SceneFieldValue>& fields : gameObject.fields)
            for (const SceneFieldValue& field : fields)
                CollectAssetPaths(field.value, paths);
    }
    // A level manager's fields name assets too (the render settings' sky).
    if (scene < options.scenes.size())
        for (const SceneComponentDescription& manager : options.scenes[scene].levelManagers)
            CollectAssetPaths(manager.fields, paths);
    if (scene == 0)
        CollectResourcePaths(options.contentFolder, paths);
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    SceneAssetImport import{options, scene, SharedAssetsFileName(scene), 2, {}};
    for (const std::string& path : paths)
    {
        if (FindImportedAssetEntry(scene, path) != nullptr)
            continue;
        const ImportedAsset& asset = ImportAsset(import, path);
        if (!asset.error.empty() && IsResourcePath(path) && IsContentPath(path))
        {
            LogError("player-data-builder: " + asset.error);
            return false;
        }
    }
    return true;
}

bool ImportAssets(const PlayerDataBuildOptions& options)
{
    DeleteImportedAssets();
    // Kept past the imports: the staged resource files are moved in after them.
    s_SceneResources.clear();
    s_PrefabUserTags.clear();
    if (options.contentFolder.empty())
        return true;
    for (size_t scene = 0; scene < SceneCount(options); ++scene)
        if (!ImportSceneAssets(options, scene))
            return false;
    return true;
}

bool FindImportedAsset(size_t scene, const std::string& path, Object*& found, std::string& error)
{
    for (const ImportedAsset& asset : s_Imported)
    {
        if (asset.scene != scene || asset.path != path)
            continue;
        if (!asset.error.empty() || asset.objects.empty())
        {
            error = asset.error.empty() ? "\"" + path + "\" made no asset" : asset.error;
            return false;
        }
        found = asset.objects[0];
        return true;
    }
    error = "the asset path \"" + path + "\" lies outside the content folder";
    return false;
}

void ConfigureResources(ResourceManager& resources, const PlayerDataBuildOptions& options)
{
    for (const ImportedAsset& asset : s_Imported)
    {
        if (asset.scene != 0 || !IsResourcePath(asset.path) || asset.objects.empty())
            continue;
        const EngineString path(ResourcePathOf(asset.path).c_str());
        resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(asset.objects[0]->GetInstanceID())});
        for (Object* object : asset.alsoLoadable)
            resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(object->GetInstanceID())});
    }
    for (const PlayerDataBuildOptions::ResourceEntry& entry : options.resources)
    {
        EngineString path(entry.path.c_str());
        ToLowerInPlace(path);
        resources.GetContainer().insert({path, PPtr<Object>::FromInstanceID(GetPersistentManager().GetInstanceIDFromPathAndFileID(
                                                   entry.file.c_str(), entry.pathID))});
    }
}

// Fills in what start-up reads beyond the classes' defaults.
// The player settings' bundle identifier as written, for the bundle's Info.plist.
std::string s_BundleIdentifier;

// Every shader the build packs, under the name its text declares, so the
// player finds it by name.
void ConfigureScriptMapper(ScriptMapper& mapper)
{
    for (const ImportedAsset& asset : s_Imported)
        for (Object* object : asset.objects)
            if (const std::string* name = FindImportedShaderName(object->GetInstanceID()))
                mapper.AddShader(static_cast<Shader*>(object), name->c_str());
}

// The project's quality levels and graphics settings come from
// ProjectSettings/<class>.json of the content folder when it has one (an
// asset description of that class); without it the class's reset values
// stay. They name no other assets.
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
    if (!std::filesystem::is_regular_file(path, missing))
        return true;
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json description = nlohmann::json::parse(in, nullptr, false);
    std::string problem;
    if (description.is_discarded() || !description.is_object() || !description.contains("class") ||
        !description["class"].is_string())
        problem = "a project settings description is a JSON object with its \"class\"";
    else if (description["class"].get<std::string>() != className)
        problem = "\"class\": \"" + className + "\" expected";
    JsonFieldError error;
    if (problem.empty())
    {
        nlohmann::json fields = description;
        fields.erase("class");
        const JsonReferenceResolver noReferences = [](const nlohmann::json&, const std::string&, int32_t&,
                                                       std::string& message) {
            message = "project settings name no assets";
            return false;
        };
        if (!ReadObjectFieldsFromJson(object, fields, noReferences, error))
            problem = (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
    }
    if (problem.empty())
        return true;
    LogError(FormatString("player-data-builder: %s: %s", relative.c_str(), problem.c_str()));
    return false;
}

void Configure(Object& object, const PlannedObject& planned, const char* file, const PlayerDataBuildOptions& options)
{
    if (object.GetClassID() == ScriptMapper::kClassID)
        ConfigureScriptMapper(static_cast<ScriptMapper&>(object));
    if (object.GetClassID() == PlayerSettings::kClassID)
        s_BundleIdentifier = static_cast<PlayerSettings&>(object).bundleIdentifier.c_str();
    if (object.GetClassID() == RuntimeInitializeOnLoadManager::kClassID)
        ConfigureInitOnLoad(static_cast<RuntimeInitializeOnLoadManager&>(object), options);
    if (object.GetClassID() == ResourceManager::kClassID)
        ConfigureResources(static_cast<ResourceManager&>(object), options);
    const int64_t pathID = planned.pathID;
    if (object.GetClassID() == PreloadData::kClassID && std::strcmp(file, kScriptAssetsFile) == 0)
    {
        // Start-up loads what the managers' preload data lists: every script
        // asset is in memory before any scene needs it.
        PreloadData& preload = static_cast<PreloadData&>(object);
        preload.m_Assets.clear();
        for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
            preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(ScriptInstanceID(i)));
    }
    if (object.GetClassID() == MonoBehaviour::kClassID && planned.script >= 0)
        static_cast<MonoBehaviour&>(object).SetScriptReference(
            PPtr<MonoScript>::FromInstanceID(ScriptInstanceID((size_t)planned.script)));
    if (object.GetClassID() == MonoManager::kClassID)
    {
        MonoManager& manager = static_cast<MonoManager&>(object);
        manager.GetAssemblyNames().clear();
        for (const std::string& name : BuildAssemblyNames(std::begin(kAssemblyNames), std::end(kAssemblyNames)))
            manager.GetAssemblyNames().push_back(name.c_str());
        manager.GetScripts().clear();
        for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
            manager.GetScripts().insert(PPtr<MonoScript>::FromInstanceID(ScriptInstanceID(i)));
    }
    if (object.GetClassID() == MonoScript::kClassID)
    {
        const size_t index = (size_t)(pathID - kFirstScriptPathID);
        if (index < RegisteredScriptClasses().size())
        {
            MonoScript& script = static_cast<MonoScript&>(object);
            script.Init(RegisteredScriptClasses()[index]);
            script.SetName(script.GetScriptClassName().c_str());
        }
    }
    if (object.GetClassID() == TagManager::kClassID)
    {
        TagManager::StringArray tags;
        for (const std::string& tag : SceneUserTags(options))
            tags.push_back(tag.c_str());
        static_cast<TagManager&>(object).ApplyReadTags(tags);
    }
    if (object.GetClassID() == BuildSettings::kClassID)
    {
        BuildSettings& build = static_cast<BuildSettings&>(object);
        build.m_Scenes.clear();
        if (options.scenes.empty())
            build.m_Scenes.push_back(kFirstScenePath);
        for (const SceneBuildDescription& scene : options.scenes)
            build.m_Scenes.push_back(scene.path.c_str());
        build.m_GraphicsAPIs.assign(options.graphicsAPIs.begin(), options.graphicsAPIs.end());
    }
}

// Each game object of the scene gets its name, its transform and its script
// components, each transform its father and children, as far as the file still holds them in their planned classes.
std::vector<GameObject*> LinkScene(std::vector<SerializedFileWriterObject>& objects,
    const std::vector<PlannedObject>& plan, const std::vector<SceneGameObjectDescription>& scene,
    const std::vector<std::string>& userTags)
{
    std::vector<GameObject*> gameObjects(scene.size(), nullptr);
    TagManager* builtInTags =
        static_cast<TagManager*>(CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    builtInTags->Reset();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const PlannedObject& planned = plan[i];
        if (planned.gameObject >= 0 && objects[i].object->GetClassID() == GameObject::kClassID)
        {
            GameObject* gameObject = static_cast<GameObject*>(objects[i].object);
            const SceneGameObjectDescription& description = scene[(size_t)planned.gameObject];
            gameObject->SetName(description.name.c_str());
            gameObject->SetLayer(description.layer);
            gameObject->SetSelfActiveInternal(description.active);
            gameObject->SetTag(TagNumber(description.tag, userTags, *builtInTags));
            gameObjects[(size_t)planned.gameObject] = gameObject;
        }
    }
    DeleteObject(builtInTags);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const PlannedObject& planned = plan[i];
        if (planned.gameObject < 0 || gameObjects[(size_t)planned.gameObject] == nullptr)
            continue;
        Object* object = objects[i].object;
        if (object->GetClassID() != GameObject::kClassID && IsDerivedFrom(object->GetClassID(), Component::kClassID))
            gameObjects[(size_t)planned.gameObject]->AddComponentInternal(static_cast<Component*>(object));
    }
    // Fathers precede their children, so each child joins its father's list
    // in description order.
    for (size_t i = 0; i < scene.size(); ++i)
    {
        if (scene[i].parent < 0 || gameObjects[i] == nullptr || gameObjects[(size_t)scene[i].parent] == nullptr)
            continue;
        Transform* child = gameObjects[i]->QueryTransform();
        Transform* father = gameObjects[(size_t)scene[i].parent]->QueryTransform();
        if (child == nullptr || father == nullptr)
            continue;
        child->SetParentInternal(father);
        father->GetChildrenInternal().push_back(child);
    }
    return gameObjects;
}

// The index among the registered script classes of the script a component
// names, -1 for none.
int ScriptIndexOf(const MonoBehaviour& behaviour)
{
    const int32_t script = behaviour.GetScript().GetInstanceID();
    for (size_t i = 0; script != 0 && i < RegisteredScriptClasses().size(); ++i)
        if (ScriptInstanceID(i) == script)
            return (int)i;
    return -1;
}

// The file's script table: one entry per script that its script components
// (scene objects or imported prefabs) use, in first-use order, naming the
// script asset in the managers' assets file; each component names its entry.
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
        if (found == scripts.end())
            found = scripts.insert(scripts.end(), script);
        object.scriptTypeIndex = (int16_t)(found - scripts.begin());
        // Each script class has a layout of its own: its own type (and tree).
        object.typeID = -1 - (int32_t)object.scriptTypeIndex;
    }
    return scripts;
}

bool PlansScriptComponents(const std::vector<PlannedObject>& plan)
{
    return std::any_of(plan.begin(), plan.end(), [](const PlannedObject& planned) { return planned.script >= 0; });
}

// The reader takes a script component's stored fields from the bytes (and,
// with type trees, the stored tree describes them), so every script
// component is stored with its constructed instance, whether the scene gives
// values or not.
bool NeedsScriptInstances(const std::vector<SceneGameObjectDescription>& scene, const std::vector<PlannedObject>& plan)
{
    return SceneHasFieldValues(scene) || PlansScriptComponents(plan);
}

// Every script component of the scene gets a constructed instance, then
// the components the scene gives values get them. False, with `error`, at
// the first field value that cannot be set.
bool SetSceneFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& error)
{
    for (size_t i = 0; i < objects.size(); ++i)
        if (plan[i].script >= 0 && objects[i].object->GetClassID() == MonoBehaviour::kClassID)
            CreateSceneScriptInstance(static_cast<MonoBehaviour&>(*objects[i].object),
                RegisteredScriptClasses()[(size_t)plan[i].script]->fullName.c_str());
    std::vector<size_t> entries(scene.scene->size(), 0);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (plan[i].script < 0 || plan[i].gameObject < 0 || objects[i].object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        const size_t index = (size_t)plan[i].gameObject;
        const size_t entry = entries[index]++;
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
    return [&scene](const nlohmann::json& reference, const std::string& className, int32_t& instanceID,
               std::string& error) {
        const int classID = className.empty() ? -1 : FindClassIDByName(className);
        Object* found = nullptr;
        auto fits = [classID](Object& candidate) { return classID < 0 || IsDerivedFrom(candidate.GetClassID(), classID); };
        if (!ResolveSceneReference(scene, reference, fits, found, error))
            return false;
        instanceID = found->GetInstanceID();
        return true;
    };
}

// The stored fields the scene describes, set through each class's transfer;
// references name objects of the scene. False, logged, at the first field
// that cannot be set.
bool SetNativeFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene, std::string& message)
{
    const JsonReferenceResolver resolver = SceneReferenceResolver(scene);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const PlannedObject& planned = plan[i];
        if (planned.gameObject < 0 || planned.classID == GameObject::kClassID)
            continue;
        const SceneGameObjectDescription& description = (*scene.scene)[(size_t)planned.gameObject];
        const bool isTransform = planned.classID == Transform::kClassID && planned.component < 0;
        if (!isTransform && planned.component < 0)
            continue;
        const std::string& text =
            isTransform ? description.transformFields : description.components[(size_t)planned.component].fields;
        if (text.empty())
            continue;
        const std::string label = isTransform ? "Transform" : description.components[(size_t)planned.component].label;
        JsonFieldError error;
        if (!ReadObjectFieldsFromJson(*objects[i].object, nlohmann::json::parse(text), resolver, error))
        {
            message = SceneLocation(description) + label + ": " +
                (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
            return false;
        }
    }
    return true;
}

// The stored fields the scene gives its level managers. False with
// `message` for a class the scene has no level manager of, or a field that
// cannot be set.
bool SetLevelManagerFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const std::vector<SceneComponentDescription>& levelManagers, const SceneObjects& scene, std::string& message)
{
    const JsonReferenceResolver resolver = SceneReferenceResolver(scene);
    for (const SceneComponentDescription& manager : levelManagers)
    {
        const int classID = FindClassIDByName(manager.className);
        Object* target = nullptr;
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
        if (!manager.fields.empty() &&
            !ReadObjectFieldsFromJson(*target, nlohmann::json::parse(manager.fields), resolver, error))
        {
            message = manager.label + ": " + (error.key.empty() ? std::string() : "\"" + error.key + "\": ") + error.message;
            return false;
        }
    }
    return true;
}

// The options of the build running, for the importers it calls.
const PlayerDataBuildOptions* s_Options = nullptr;

// Scripting for imported assets with script fields (prefabs' script
// components): started by the first such import, it runs until the build's
// objects are gone, since those assets live until their file is written.
std::optional<SceneScriptingScope> s_BuildScripting;

// The assemblies the builder's scripting opens: the engine's and those of
// script classes compiled in from further assemblies.
std::vector<std::string> BuilderScriptAssemblies()
{
    static const char* const kEngineAssembly[] = {"KemraEngine.dll"};
    return BuildAssemblyNames(std::begin(kEngineAssembly), std::end(kEngineAssembly));
}

bool WriteFile(const char* file, const EngineString& dataFolder, const PlayerDataBuildOptions& options)
{
    // Started for a scene with field values, stopped once its objects are gone.
    std::optional<SceneScriptingScope> scripting;
    // The managers' file makes a script manager of its own, which takes the
    // manager slot while it exists and empties it when deleted; the
    // scripting the build runs for imported assets keeps using its own.
    Object* const runningScriptManager = GetManagerFromContext(kMonoManager);
    std::vector<SerializedFileWriterObject> objects;
    bool ok = true;
    const std::vector<PlannedObject> plan = PlanFile(file, options);
    for (const PlannedObject& planned : plan)
    {
        const ClassRTTI* rtti = ClassIDToRTTI(planned.classID);
        Object* object = rtti != nullptr ? CreateObjectForFile(file, planned.classID, planned.pathID) : nullptr;
        if (object == nullptr)
        {
            LogError(FormatString("player-data-builder: class %d cannot be created for \"%s\"", planned.classID, file));
            ok = false;
            break;
        }
        object->Reset();
        if (!ConfigureProjectSettings(*object, options))
        {
            DeleteObject(object);
            ok = false;
            break;
        }
        Configure(*object, planned, file, options);
        objects.push_back(SerializedFileWriterObject{object, planned.pathID, 0, -1});
    }
    // The imported assets follow the shared assets' own objects; the build
    // deletes them once every file is written.
    const size_t owned = objects.size();
    const int sharedAssetsScene = SceneOfFile(options, file, true);
    if (ok && sharedAssetsScene >= 0)
        for (const ImportedAsset& asset : s_Imported)
            for (size_t i = 0; i < asset.objects.size() && asset.scene == (size_t)sharedAssetsScene; ++i)
                objects.push_back(SerializedFileWriterObject{asset.objects[i], asset.pathIDs[i], 0, -1});
    std::vector<int> scripts;
    if (ok)
    {
        if (const int index = SceneOfFile(options, file, false); index >= 0)
        {
            const std::vector<SceneGameObjectDescription>& scene = SceneOf(options, (size_t)index);
            const std::vector<GameObject*> gameObjects = LinkScene(objects, plan, scene, SceneUserTags(options));
            std::string message;
            auto findAsset = [index](const std::string& path, Object*& found, std::string& error) {
                return FindImportedAsset((size_t)index, path, found, error);
            };
            static const std::vector<SceneComponentDescription> kNoLevelManagers;
            const std::vector<SceneComponentDescription>& levelManagers =
                options.scenes.empty() ? kNoLevelManagers : options.scenes[(size_t)index].levelManagers;
            const SceneObjects sceneObjects{&scene, gameObjects, findAsset};
            ok = SetNativeFields(objects, plan, sceneObjects, message) &&
                SetLevelManagerFields(objects, plan, levelManagers, sceneObjects, message);
            if (!ok)
                LogError("player-data-builder: " + message);
            if (ok && NeedsScriptInstances(scene, plan))
            {
                if (!s_BuildScripting)
                    scripting.emplace(BuilderScriptAssemblies());
                ok = SetSceneFields(objects, plan, sceneObjects, message);
                if (!ok)
                    LogError("player-data-builder: " + message);
            }
        }
        scripts = AssignScriptTypes(objects);
    }
    if (ok)
    {
        SerializedFileWriterOptions writerOptions;
        writerOptions.typeTrees = options.typeTrees;
        writerOptions.bigEndian = options.bigEndian;
        const EngineString diskPath = AppendPathName(dataFolder, file);
        // The script table names the managers' assets file by its index among
        // the externals, known only once the references were written.
        SerializedFilePatch patch;
        if (!scripts.empty())
        {
            patch = [&scripts](SerializedFileLayout& layout) {
                int32_t assetsFile = 0;
                for (size_t i = 0; i < layout.externals.size(); ++i)
                    if (layout.externals[i].pathName == kScriptAssetsFile)
                        assetsFile = (int32_t)i + 1;
                layout.scripts.clear();
                for (int script : scripts)
                    layout.scripts.push_back(
                        LocalSerializedObjectIdentifier{assetsFile, kFirstScriptPathID + (int64_t)script});
                layout.scriptCount = (int32_t)layout.scripts.size();
                layout.layOutAgain = true;
            };
        }
        ok = WriteSerializedFile(file, objects, writerOptions, diskPath.c_str(), patch);
    }
    for (size_t i = 0; i < owned; ++i)
        DeleteObject(objects[i].object);
    if (runningScriptManager != nullptr && GetManagerFromContext(kMonoManager) == nullptr)
        SetManagerInContext(kMonoManager, runningScriptManager);
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return true;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Appends the scene described in the JSON file at `path` (".json", or
// ".scene" for a scene kept beside the tests that run it); the build
// settings list it under Scenes/ by its file name.
bool AddSceneFile(const std::string& path, PlayerDataBuildOptions& options, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, text))
    {
        error = "cannot read the scene description " + path;
        return false;
    }
    if (!EndsWith(path, ".json") && !EndsWith(path, ".scene"))
    {
        error = "a scene description is a JSON file (\".json\" or \".scene\"): " + path;
        return false;
    }
    const std::string fileName = GetLastPathNameComponent(path.c_str()).c_str();
    SceneBuildDescription scene;
    scene.path = "Scenes/" + fileName;
    if (!ParseSceneJson(std::move(text), fileName, scene.gameObjects, error, &scene.levelManagers))
        return false;
    // A scene without game objects still gets the default scene's root.
    if (scene.gameObjects.empty())
    {
        SceneGameObjectDescription root;
        root.name = "Root";
        root.path = "Root";
        scene.gameObjects.push_back(root);
    }
    options.scenes.push_back(std::move(scene));
    return true;
}

bool ParseObjectAt(const char* text, bool withClass, PlayerDataBuildOptions::ObjectAt& out)
{
    const char* first = std::strchr(text, ':');
    if (first == nullptr || first == text)
        return false;
    out.file.assign(text, first);
    char* end = nullptr;
    out.pathID = std::strtoll(first + 1, &end, 10);
    if (end == first + 1)
        return false;
    if (!withClass)
        return *end == '\0';
    if (*end != ':')
        return false;
    const char* classText = end + 1;
    out.classID = (int)std::strtol(classText, &end, 10);
    return end != classText && *end == '\0';
}

// PATH=FILE:PATHID
bool ParseResourceEntry(const char* text, PlayerDataBuildOptions::ResourceEntry& out)
{
    const char* equals = std::strrchr(text, '=');
    PlayerDataBuildOptions::ObjectAt at;
    if (equals == nullptr || equals == text || !ParseObjectAt(equals + 1, false, at))
        return false;
    out.path.assign(text, equals);
    out.file = at.file;
    out.pathID = at.pathID;
    return true;
}

// LIST=ASSEMBLY:Namespace.Class.Method (the namespace may be empty: ".Class.Method").
bool ParseInitOnLoadMethod(const char* text, PlayerDataBuildOptions::InitOnLoadMethod& out)
{
    const std::string value = text;
    const size_t equals = value.find('=');
    const size_t colon = value.find(':', equals == std::string::npos ? 0 : equals);
    if (equals == std::string::npos || colon == std::string::npos)
        return false;
    const std::string list = value.substr(0, equals);
    const char* const kLists[] = {"engine-before", "engine-after", "game-before", "game-after"};
    int found = -1;
    for (int i = 0; i < 4; ++i)
        found = list == kLists[i] ? i : found;
    const std::string name = value.substr(colon + 1);
    const size_t methodDot = name.rfind('.');
    const size_t classDot = methodDot == std::string::npos || methodDot == 0 ? std::string::npos : name.rfind('.', methodDot - 1);
    if (found < 0 || colon == equals + 1 || classDot == std::string::npos || methodDot + 1 >= name.size() ||
        classDot + 1 >= methodDot)
        return false;
    out.list = (PlayerDataBuildOptions::InitOnLoadList)found;
    out.assembly = value.substr(equals + 1, colon - equals - 1);
    out.nameSpace = name.substr(0, classDot);
    out.className = name.substr(classDot + 1, methodDot - classDot - 1);
    out.method = name.substr(methodDot + 1);
    return true;
}
}

namespace
{
constexpr uint32_t kArchiveChunkSize = 131072;

bool ReadLooseFile(const EngineString& path, std::string& bytes)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// What a build stages, packs and moves in: the player files and the
// built-in resource file that travels with them.
std::vector<std::string> StagedPlayerFileNames(const PlayerDataBuildOptions& options)
{
    std::vector<std::string> files = PlayerDataFileNames(options);
    files.push_back(kDefaultResourcesFile);
    return files;
}

// The written player files become the archive's nodes, paths relative to the
// data folder, each flagged as a serialized file; the loose copies go.
bool PackPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath,
    const PlayerDataBuildOptions& options)
{
    ArchiveStorageWriter writer;
    if (!writer.Initialize(archivePath.c_str(), false, false) || !writer.BeginBlock(2, 1, kArchiveChunkSize))
        return false;
    uint64_t offset = 0;
    const std::vector<std::string> files = StagedPlayerFileNames(options);
    for (const std::string& name : files)
    {
        const char* file = name.c_str();
        if (Contains(options.omitFiles, file))
            continue;
        std::string bytes;
        const EngineString path = AppendPathName(dataFolder, file);
        if (!ReadLooseFile(path, bytes))
        {
            LogError(FormatString("player-data-builder: cannot read \"%s\"", path.c_str()));
            return false;
        }
        if (!writer.AddData(bytes.data(), bytes.size()) ||
            !writer.AddNode(file, kArchiveNodeSerializedFile, offset, bytes.size()))
            return false;
        offset += bytes.size();
    }
    if (!writer.Finalize(nullptr))
        return false;
    for (const std::string& file : files)
        DeleteFileOrDirectory(AppendPathName(dataFolder, file.c_str()).c_str());
    return true;
}
}

namespace
{
// <bundle>/Info.plist: the identifier the preferences file is named by.
bool WriteInfoPlist(const char* outFolder)
{
    PropertyListValue info;
    info.kind = PropertyListValue::kDictionary;
    info.dictionary.emplace_back("CFBundleIdentifier", PropertyListValue::String(s_BundleIdentifier));
    const EngineString path = AppendPathName(outFolder, "Info.plist");
    if (WritePropertyListFile(path.c_str(), info))
        return true;
    LogError(FormatString("player-data-builder: cannot write \"%s\"", path.c_str()));
    return false;
}

// <bundle>/PublisherServices.plist: the publisher library's built-in settings.
bool WritePublisherSettings(const char* outFolder)
{
    const EngineString path = AppendPathName(outFolder, PublisherSettings::kFileName);
    if (WritePropertyListFile(path.c_str(), PublisherSettings::Defaults().ToPropertyList()))
        return true;
    LogError(FormatString("player-data-builder: cannot write \"%s\"", path.c_str()));
    return false;
}
}

namespace
{
constexpr const char kStagingFolderName[] = ".building";

// A scene's resource file: the bytes its clips were given, in order.
bool WriteResourceFile(const std::string& file, const EngineString& staging)
{
    const std::string& bytes = s_SceneResources[size_t(std::atoi(file.c_str() + std::strlen("sharedassets")))];
    const EngineString path = AppendPathName(staging, file.c_str());
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (out.good())
        return true;
    LogError(FormatString("player-data-builder: cannot write \"%s\"", path.c_str()));
    return false;
}

// The player files (or their archive) and Info.plist, into `staging`.
bool WriteStagedPlayerData(const EngineString& staging, const PlayerDataBuildOptions& options)
{
    for (const std::string& file : PlayerDataFileNames(options))
    {
        if (Contains(options.omitFiles, file.c_str()))
            continue;
        if (!(IsResourceFileName(file) ? WriteResourceFile(file, staging) : WriteFile(file.c_str(), staging, options)))
            return false;
    }
    if (!WriteDefaultResources(staging, options.bigEndian) || !WriteInfoPlist(staging.c_str()) || !WritePublisherSettings(staging.c_str()))
        return false;
    return !options.archive || PackPlayerDataArchive(staging, AppendPathName(staging, kPlayerDataArchiveName), options);
}

bool MoveInto(const EngineString& from, const EngineString& to)
{
    std::error_code error;
    std::filesystem::rename(from.c_str(), to.c_str(), error);
    if (!error)
        return true;
    LogError(FormatString("player-data-builder: cannot move \"%s\" to \"%s\"", from.c_str(), to.c_str()));
    return false;
}

// The staged files take the place of the earlier ones; what this build does
// not write (files left out, the other form) must not survive from an
// earlier build.
bool MoveStagedPlayerData(const EngineString& staging, const char* outFolder, const EngineString& dataFolder,
    const PlayerDataBuildOptions& options)
{
    for (const std::string& name : StagedPlayerFileNames(options))
    {
        const char* file = name.c_str();
        const EngineString target = AppendPathName(dataFolder, file);
        if (options.archive || Contains(options.omitFiles, file))
            DeleteFileOrDirectory(target.c_str());
        else if (!MoveInto(AppendPathName(staging, file), target))
            return false;
    }
    const EngineString archive = AppendPathName(dataFolder, kPlayerDataArchiveName);
    if (!options.archive)
        DeleteFileOrDirectory(archive.c_str());
    else if (!MoveInto(AppendPathName(staging, kPlayerDataArchiveName), archive))
        return false;
    return MoveInto(AppendPathName(staging, PublisherSettings::kFileName),
               AppendPathName(outFolder, PublisherSettings::kFileName)) &&
           MoveInto(AppendPathName(staging, "Info.plist"), AppendPathName(outFolder, "Info.plist"));
}
}

bool BuildPlayerData(const char* outFolder, const PlayerDataBuildOptions& options)
{
    for (const std::string& file : options.omitFiles)
    {
        if (!IsKnownFile(options, file))
        {
            LogError(FormatString("player-data-builder: no player file is called \"%s\"", file.c_str()));
            return false;
        }
    }
    for (size_t scene = 0; scene < SceneCount(options); ++scene)
        if (!CheckScene(SceneOf(options, scene)))
            return false;
    const EngineString dataFolder = AppendPathName(outFolder, "Data");
    const EngineString managedFolder = AppendPathName(dataFolder, "Managed");
    if (!CreateDirectoryRecursive(managedFolder.c_str()))
    {
        LogError(FormatString("player-data-builder: cannot make \"%s\"", managedFolder.c_str()));
        return false;
    }
    // Everything is written beside the data first and moved in only once all
    // of it is written: a build that fails halfway leaves the earlier data
    // whole.
    const EngineString staging = AppendPathName(dataFolder, kStagingFolderName);
    DeleteFileOrDirectory(staging.c_str());
    if (!CreateDirectoryRecursive(staging.c_str()))
    {
        LogError(FormatString("player-data-builder: cannot make \"%s\"", staging.c_str()));
        return false;
    }
    s_Options = &options;
    const bool written = ImportAssets(options) && WriteStagedPlayerData(staging, options);
    s_Options = nullptr;
    DeleteImportedAssets();
    s_BuildScripting.reset();
    const bool moved = written && MoveStagedPlayerData(staging, outFolder, dataFolder, options);
    DeleteFileOrDirectory(staging.c_str());
    return moved && WriteStoreResources(outFolder);
}

std::string SceneLocation(const SceneGameObjectDescription& gameObject)
{
    return gameObject.source.empty() ? std::string() : gameObject.source + ": ";
}

// "11,8": one or more whole numbers from 0 to 99, separated by commas.
static bool ParseGraphicsAPIs(const char* text, std::vector<int32_t>& out)
{
    std::vector<int32_t> apis;
    const char* at = text;
    while (true)
    {
        char* end = nullptr;
        const long api = std::strtol(at, &end, 10);
        if (end == at || api < 0 || api > 99 || (*at < '0' || *at > '9'))
            return false;
        apis.push_back(int32_t(api));
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        at = end + 1;
    }
    out = apis;
    return true;
}

bool ParsePlayerDataBuildSwitches(int argc, const char* const* argv, PlayerDataBuildOptions& options, std::string& error)
{
    for (int i = 0; i < argc; ++i)
    {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--typetrees")
        {
            options.typeTrees = true;
            continue;
        }
        if (name == "--archive")
        {
            options.archive = true;
            continue;
        }
        if (name == "--big-endian")
        {
            options.bigEndian = true;
            continue;
        }
        if (!hasValue)
        {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        PlayerDataBuildOptions::ObjectAt at;
        if (name == "--data")
        {
            options.contentFolder = value;
        }
        else if (name == "--scene" || name == "--order")
        {
            if (!(name == "--scene" ? AddSceneFile(value, options, error) : ReadSceneOrder(value, options, error)))
                return false;
            // A scene in the content folder's Scenes folder names the
            // content folder's assets, unless --data says otherwise.
            const std::filesystem::path folder = std::filesystem::absolute(value).parent_path();
            if (options.contentFolder.empty() && folder.filename() == "Scenes")
                options.contentFolder = folder.parent_path().string();
        }
        else if (name == "--graphics-apis")
        {
            if (!ParseGraphicsAPIs(value, options.graphicsAPIs))
            {
                error = std::string("not a comma-separated list of graphics APIs: ") + value;
                return false;
            }
        }
        else if (name == "--omit-file")
            options.omitFiles.push_back(value);
        else if (name == "--omit-slot")
        {
            char* end = nullptr;
            const long slot = std::strtol(value, &end, 10);
            if (end == value || *end != '\0' || slot < 0 || slot >= kGlobalManagerCount)
            {
                error = std::string("not a global manager slot: ") + value;
                return false;
            }
            options.omitSlots.push_back((int)slot);
        }
        else if (name == "--omit-object" && ParseObjectAt(value, false, at))
            options.omitObjects.push_back(at);
        else if (name == "--put" && ParseObjectAt(value, true, at))
            options.putObjects.push_back(at);
        else if (name == "--resource")
        {
            PlayerDataBuildOptions::ResourceEntry entry;
            if (!ParseResourceEntry(value, entry))
            {
                error = std::string("not PATH=FILE:PATHID: ") + value;
                return false;
            }
            options.resources.push_back(entry);
        }
        else if (name == "--init-on-load")
        {
            PlayerDataBuildOptions::InitOnLoadMethod method;
            if (!ParseInitOnLoadMethod(value, method))
            {
                error = std::string("not LIST=ASSEMBLY:Namespace.Class.Method: ") + value;
                return false;
            }
            options.initOnLoadMethods.push_back(method);
        }
        else if (name == "--drop-preload")
            options.omitObjects.push_back(PlayerDataBuildOptions::ObjectAt{value, 1, 0});
        else
        {
            error = "unknown or malformed switch: " + name + " " + value;
            return false;
        }
    }
    return true;
}

std::vector<std::string> PlayerDataFileNames(const PlayerDataBuildOptions& options)
{
    std::vector<std::string> names(std::begin(kPlayerDataFiles), std::end(kPlayerDataFiles));
    for (size_t scene = 1; scene < SceneCount(options); ++scene)
    {
        names.push_back(LevelFileName(scene));
        names.push_back(SharedAssetsFileName(scene));
    }
    for (const auto& resource : s_SceneResources)
        names.push_back(ResourceFileName(resource.first));
    return names;
}

bool ReadSceneOrder(const std::string& orderPath, PlayerDataBuildOptions& options, std::string& error)
{
    const std::string fileName = GetLastPathNameComponent(orderPath.c_str()).c_str();
    std::string text;
    if (!ReadWholeFile(orderPath, text))
    {
        error = "cannot read the scene order " + orderPath;
        return false;
    }
    const nlohmann::json order = nlohmann::json::parse(text, nullptr, false);
    if (order.is_discarded())
    {
        error = fileName + ": " + DescribeJsonSyntaxError(text);
        return false;
    }
    if (!order.is_object() || order.size() != 1 || !order.contains("scenes") || !order["scenes"].is_array() ||
        order["scenes"].empty())
    {
        error = fileName + ": the scene order is an object with its one \"scenes\" array, the first scene first";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(orderPath).parent_path();
    // The listed scenes join the options only once every one of them is read.
    PlayerDataBuildOptions read;
    std::vector<std::string> listed;
    for (const nlohmann::json& entry : order["scenes"])
    {
        const std::string path = entry.is_string() ? entry.get<std::string>() : std::string();
        if (!IsContentPath(path) || !EndsWith(path, ".json"))
        {
            error = fileName + ": \"scenes\": " + entry.dump() +
                " is no scene description (\".json\") under the order file's folder";
            return false;
        }
        if (Contains(listed, path.c_str()))
        {
            error = fileName + ": \"scenes\": \"" + path + "\" is listed twice";
            return false;
        }
        listed.push_back(path);
        if (!AddSceneFile((folder / path).string(), read, error))
            return false;
        read.scenes.back().path = "Scenes/" + path;
    }
    for (SceneBuildDescription& scene : read.scenes)
        options.scenes.push_back(std::move(scene));
    return true;
}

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
    for (size_t i = 0; i < prefab.size(); ++i)
    {
        for (const SceneComponentDescription& component : prefab[i].components)
        {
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
        if (!prefab[i].tag.empty() && !Contains(s_PrefabUserTags, prefab[i].tag.c_str()))
            s_PrefabUserTags.push_back(prefab[i].tag);
        PlanGameObject(prefab, i, next, plan);
    }
    std::vector<SerializedFileWriterObject> objects;
    for (const PlannedObject& planned : plan)
    {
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
    if (!s_BuildScripting)
        s_BuildScripting.emplace(BuilderScriptAssemblies());
    return SetSceneFields(objects, plan, prefabObjects, error);
}
