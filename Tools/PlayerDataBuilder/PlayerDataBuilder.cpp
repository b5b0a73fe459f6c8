#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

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
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Tools/PlayerDataBuilder/SceneJson.h"
#include "Tools/PlayerDataBuilder/SceneScriptFields.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"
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
// The scene the build lists at index 0; its objects are "level0".
constexpr const char kFirstScenePath[] = "Scenes/Root.scene";
// "level0": the first game object and its transform, then the two level
// managers; every further object of the scene follows them.
constexpr int64_t kFirstSceneObjectPathID = 5;
// The back ends the player may try, best first (11 OpenGL ES 3, 8 OpenGL ES 2).
const int32_t kGraphicsAPIs[] = {11, 8};

bool Contains(const std::vector<std::string>& list, const char* value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool IsKnownFile(const std::string& file)
{
    for (const char* name : kPlayerDataFiles)
        if (file == name)
            return true;
    return false;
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
};

const std::vector<SceneGameObjectDescription>& SceneOf(const PlayerDataBuildOptions& options)
{
    static const std::vector<SceneGameObjectDescription> defaultScene = {SceneGameObjectDescription{"Root", {}, {}, 0, {}, 0, true, -1}};
    return options.scene.empty() ? defaultScene : options.scene;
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

// False, with a logged error, when the scene names a script class that is
// not a registered script class.
bool CheckScene(const PlayerDataBuildOptions& options)
{
    for (const SceneGameObjectDescription& gameObject : SceneOf(options))
    {
        for (const std::string& script : gameObject.scripts)
        {
            if (FindScriptClass(script) < 0)
            {
                LogError(FormatString("player-data-builder: game object \"%s\" names script class \"%s\", which is not "
                                      "a registered script component or scriptable object class",
                    gameObject.name.c_str(), script.c_str()));
                return false;
            }
        }
    }
    return true;
}

void PlanScene(const PlayerDataBuildOptions& options, std::vector<PlannedObject>& plan)
{
    const std::vector<SceneGameObjectDescription>& scene = SceneOf(options);
    int64_t next = kFirstSceneObjectPathID;
    for (size_t i = 0; i < scene.size(); ++i)
    {
        const int index = (int)i;
        if (i == 0)
        {
            plan.push_back(PlannedObject{GameObject::kClassID, 1, index, -1});
            plan.push_back(PlannedObject{Transform::kClassID, 2, index, -1});
            plan.push_back(PlannedObject{kRenderSettingsClassID, 3});
            plan.push_back(PlannedObject{kLightmapSettingsClassID, 4});
        }
        else
        {
            plan.push_back(PlannedObject{GameObject::kClassID, next++, index, -1});
            plan.push_back(PlannedObject{Transform::kClassID, next++, index, -1});
        }
        for (const std::string& script : scene[i].scripts)
            plan.push_back(PlannedObject{MonoBehaviour::kClassID, next++, index, FindScriptClass(script)});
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
    else if (std::strcmp(file, "level0") == 0)
    {
        PlanScene(options, plan);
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

void ConfigureResources(ResourceManager& resources, const PlayerDataBuildOptions& options)
{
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

void Configure(Object& object, const PlannedObject& planned, const char* file, const PlayerDataBuildOptions& options)
{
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
    if (object.GetClassID() == BuildSettings::kClassID)
    {
        BuildSettings& build = static_cast<BuildSettings&>(object);
        build.m_Scenes.clear();
        build.m_Scenes.push_back(kFirstScenePath);
        build.m_GraphicsAPIs.assign(std::begin(kGraphicsAPIs), std::end(kGraphicsAPIs));
    }
}

// Each game object of the scene gets its name, its transform and its script
// components, each transform its father and children, as far as the file still holds them in their planned classes.
std::vector<GameObject*> LinkScene(std::vector<SerializedFileWriterObject>& objects,
    const std::vector<PlannedObject>& plan, const PlayerDataBuildOptions& options)
{
    const std::vector<SceneGameObjectDescription>& scene = SceneOf(options);
    std::vector<GameObject*> gameObjects(scene.size(), nullptr);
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
            gameObjects[(size_t)planned.gameObject] = gameObject;
        }
    }
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const PlannedObject& planned = plan[i];
        if (planned.gameObject < 0 || gameObjects[(size_t)planned.gameObject] == nullptr)
            continue;
        Object* object = objects[i].object;
        if (object->GetClassID() == Transform::kClassID || object->GetClassID() == MonoBehaviour::kClassID)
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

// The file's script table: one entry per script that its script components
// use, in first-use order, naming the script asset in the managers' assets
// file; each component names its entry.
std::vector<int> AssignScriptTypes(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan)
{
    std::vector<int> scripts;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        if (plan[i].script < 0 || objects[i].object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        auto found = std::find(scripts.begin(), scripts.end(), plan[i].script);
        if (found == scripts.end())
            found = scripts.insert(scripts.end(), plan[i].script);
        objects[i].scriptTypeIndex = (int16_t)(found - scripts.begin());
    }
    return scripts;
}

// Every script component of the scene gets a constructed instance, then
// the components the scene gives values get them. False, logged, at the
// first field value that cannot be set.
bool SetSceneFields(std::vector<SerializedFileWriterObject>& objects, const std::vector<PlannedObject>& plan,
    const SceneObjects& scene)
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
        std::string error;
        if (!SetSceneScriptFields(static_cast<MonoBehaviour&>(*objects[i].object), scene, index, entry, error))
        {
            LogError("player-data-builder: " + error);
            return false;
        }
    }
    return true;
}

bool WriteFile(const char* file, const EngineString& dataFolder, const PlayerDataBuildOptions& options)
{
    // Started for a scene with field values, stopped once its objects are gone.
    std::optional<SceneScriptingScope> scripting;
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
        Configure(*object, planned, file, options);
        objects.push_back(SerializedFileWriterObject{object, planned.pathID, 0, -1});
    }
    std::vector<int> scripts;
    if (ok)
    {
        if (std::strcmp(file, "level0") == 0)
        {
            const std::vector<GameObject*> gameObjects = LinkScene(objects, plan, options);
            scripts = AssignScriptTypes(objects, plan);
            if (SceneHasFieldValues(SceneOf(options)))
            {
                static const char* const kEngineAssembly[] = {"KemraEngine.dll"};
                scripting.emplace(BuildAssemblyNames(std::begin(kEngineAssembly), std::end(kEngineAssembly)));
                ok = SetSceneFields(objects, plan, SceneObjects{&SceneOf(options), gameObjects});
            }
        }
    }
    if (ok)
    {
        SerializedFileWriterOptions writerOptions;
        writerOptions.typeTrees = options.typeTrees;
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
    for (SerializedFileWriterObject& item : objects)
        DeleteObject(item.object);
    return ok;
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

// The written player files become the archive's nodes, paths relative to the
// data folder, each flagged as a serialized file; the loose copies go.
bool PackPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath,
    const PlayerDataBuildOptions& options)
{
    ArchiveStorageWriter writer;
    if (!writer.Initialize(archivePath.c_str(), false, false) || !writer.BeginBlock(2, 1, kArchiveChunkSize))
        return false;
    uint64_t offset = 0;
    // The built-in resources travel with the player files.
    std::vector<const char*> files(std::begin(kPlayerDataFiles), std::end(kPlayerDataFiles));
    files.push_back(kDefaultResourcesFile);
    for (const char* file : files)
    {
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
    for (const char* file : files)
        DeleteFileOrDirectory(AppendPathName(dataFolder, file).c_str());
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
}

bool BuildPlayerData(const char* outFolder, const PlayerDataBuildOptions& options)
{
    for (const std::string& file : options.omitFiles)
    {
        if (!IsKnownFile(file))
        {
            LogError(FormatString("player-data-builder: no player file is called \"%s\"", file.c_str()));
            return false;
        }
    }
    if (!CheckScene(options))
        return false;
    for (const SceneGameObjectDescription& gameObject : SceneOf(options))
    {
        if (options.typeTrees && SceneHasFieldValues({gameObject}))
        {
            // The type trees describe no script fields yet: stored trees
            // would not describe the bytes.
            LogError(FormatString("player-data-builder: %sscript field values cannot be stored with --typetrees",
                SceneLocation(gameObject).c_str()));
            return false;
        }
    }
    const EngineString dataFolder = AppendPathName(outFolder, "Data");
    const EngineString managedFolder = AppendPathName(dataFolder, "Managed");
    if (!CreateDirectoryRecursive(managedFolder.c_str()))
    {
        LogError(FormatString("player-data-builder: cannot make \"%s\"", managedFolder.c_str()));
        return false;
    }
    for (const char* file : kPlayerDataFiles)
    {
        if (Contains(options.omitFiles, file))
        {
            // A file left out must not survive from an earlier build.
            DeleteFileOrDirectory(AppendPathName(dataFolder, file).c_str());
            continue;
        }
        if (!WriteFile(file, dataFolder, options))
            return false;
    }
    if (!WriteDefaultResources(dataFolder))
        return false;
    if (!WriteInfoPlist(outFolder))
        return false;
    const EngineString archivePath = AppendPathName(dataFolder, kPlayerDataArchiveName);
    if (!options.archive)
    {
        DeleteFileOrDirectory(archivePath.c_str());
        return true;
    }
    return PackPlayerDataArchive(dataFolder, archivePath, options);
}

namespace
{
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}
}

namespace
{
// The entries after the ':', split at the commas outside braces.
std::vector<std::string> SplitScriptEntries(const std::string& text)
{
    std::vector<std::string> entries(1);
    int depth = 0;
    for (char c : text)
    {
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        if (c == ',' && depth == 0)
            entries.emplace_back();
        else
            entries.back() += c;
    }
    return entries;
}

// "Namespace.Script" or "Namespace.Script {a=1; b=2}"; false with `error`
// for braces that do not close at the end or an item without a name or '='.
bool ParseScriptEntry(const std::string& entry, std::string& script, std::vector<SceneFieldValue>& fields,
    std::string& error)
{
    const size_t open = entry.find('{');
    script = Trimmed(entry.substr(0, open));
    fields.clear();
    if (open == std::string::npos)
    {
        if (entry.find('}') == std::string::npos)
            return true;
        error = "a '}' without '{'";
        return false;
    }
    const size_t close = entry.find('}', open);
    if (close == std::string::npos || close + 1 != entry.size() || entry.find('{', open + 1) != std::string::npos)
    {
        error = "the field values of " + script + " need one closing '}' at the end";
        return false;
    }
    std::istringstream items(entry.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(items, item, ';'))
    {
        if (Trimmed(item).empty())
            continue;
        const size_t equals = item.find('=');
        SceneFieldValue field;
        field.name = Trimmed(item.substr(0, equals));
        if (equals == std::string::npos || field.name.empty())
        {
            error = "\"" + Trimmed(item) + "\" is not a field=value item";
            return false;
        }
        field.value = Trimmed(item.substr(equals + 1));
        fields.push_back(std::move(field));
    }
    return true;
}
}

std::string SceneLocation(const SceneGameObjectDescription& gameObject)
{
    if (!gameObject.source.empty())
        return gameObject.source + ": ";
    return "scene line " + std::to_string(gameObject.line) + ": ";
}

bool ParseSceneDescription(const std::string& text, std::vector<SceneGameObjectDescription>& scene, std::string& error)
{
    std::vector<SceneGameObjectDescription> parsed;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
    {
        const std::string content = Trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        const std::string where = "scene line " + std::to_string(number) + ": ";
        const size_t colon = content.find(':');
        SceneGameObjectDescription gameObject;
        gameObject.name = Trimmed(content.substr(0, colon));
        gameObject.line = number;
        if (gameObject.name.empty())
        {
            error = where + "a game object needs a name";
            return false;
        }
        if (colon != std::string::npos)
        {
            if (Trimmed(content.substr(colon + 1)).empty())
            {
                error = where + "no script after ':'";
                return false;
            }
            for (const std::string& entry : SplitScriptEntries(content.substr(colon + 1)))
            {
                std::string script;
                std::vector<SceneFieldValue> fields;
                std::string problem;
                if (!ParseScriptEntry(entry, script, fields, problem))
                {
                    error = where + problem;
                    return false;
                }
                if (script.empty())
                {
                    error = where + "an empty script entry";
                    return false;
                }
                gameObject.scripts.push_back(script);
                gameObject.fields.push_back(std::move(fields));
            }
        }
        parsed.push_back(std::move(gameObject));
    }
    scene = std::move(parsed);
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
        if (!hasValue)
        {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        PlayerDataBuildOptions::ObjectAt at;
        if (name == "--scene")
        {
            std::ifstream file(value, std::ios::binary);
            if (!file)
            {
                error = std::string("cannot read the scene description ") + value;
                return false;
            }
            std::ostringstream text;
            text << file.rdbuf();
            const std::string path = value;
            const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
            if (json ? !ParseSceneJson(text.str(), GetLastPathNameComponent(path.c_str()).c_str(), options.scene, error)
                     : !ParseSceneDescription(text.str(), options.scene, error))
                return false;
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
