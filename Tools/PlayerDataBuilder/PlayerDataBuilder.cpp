#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/DirectoryUtilities.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

const char* const kPlayerDataFiles[4] = {
    "globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"};

namespace
{
constexpr int kPreloadDataClassID = 150;
constexpr const char kScriptAssetsFile[] = "globalgamemanagers.assets";
// The script assets follow the preload data in their file.
constexpr int64_t kFirstScriptPathID = 2;
// What the script manager asset opens, in load order.
const char* const kAssemblyNames[] = {"KemraEngine.dll", "Game.dll"};
constexpr int kRenderSettingsClassID = 104;
constexpr int kLightmapSettingsClassID = 157;
// The scene the build lists at index 0; its objects are "level0".
constexpr const char kFirstScenePath[] = "Scenes/Root.scene";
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
};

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
        plan.push_back(PlannedObject{GameObject::kClassID, 1});
        plan.push_back(PlannedObject{Transform::kClassID, 2});
        plan.push_back(PlannedObject{kRenderSettingsClassID, 3});
        plan.push_back(PlannedObject{kLightmapSettingsClassID, 4});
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
            at->classID = put.classID;
        else
            plan.push_back(PlannedObject{put.classID, put.pathID});
    }
    return plan;
}

// Fills in what start-up reads beyond the classes' defaults.
void Configure(Object& object, int64_t pathID)
{
    if (object.GetClassID() == MonoManager::kClassID)
    {
        MonoManager& manager = static_cast<MonoManager&>(object);
        manager.GetAssemblyNames().assign(std::begin(kAssemblyNames), std::end(kAssemblyNames));
        manager.GetScripts().clear();
        for (size_t i = 0; i < RegisteredScriptClasses().size(); ++i)
            manager.GetScripts().insert(PPtr<MonoScript>::FromInstanceID(GetPersistentManager().GetInstanceIDFromPathAndFileID(
                kScriptAssetsFile, kFirstScriptPathID + (int64_t)i)));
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

// The scene's root: "Root" with its transform, when both are in the file.
void LinkSceneRoot(std::vector<SerializedFileWriterObject>& objects)
{
    GameObject* root = nullptr;
    Transform* transform = nullptr;
    for (const SerializedFileWriterObject& item : objects)
    {
        if (item.pathID == 1 && item.object->GetClassID() == GameObject::kClassID)
            root = static_cast<GameObject*>(item.object);
        if (item.pathID == 2 && item.object->GetClassID() == Transform::kClassID)
            transform = static_cast<Transform*>(item.object);
    }
    if (root == nullptr)
        return;
    root->SetName("Root");
    root->SetSelfActiveInternal(true);
    if (transform != nullptr)
        root->AddComponentInternal(transform);
}

bool WriteFile(const char* file, const EngineString& dataFolder, const PlayerDataBuildOptions& options)
{
    std::vector<SerializedFileWriterObject> objects;
    bool ok = true;
    for (const PlannedObject& planned : PlanFile(file, options))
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
        Configure(*object, planned.pathID);
        objects.push_back(SerializedFileWriterObject{object, planned.pathID, 0, -1});
    }
    if (ok)
    {
        if (std::strcmp(file, "level0") == 0)
            LinkSceneRoot(objects);
        SerializedFileWriterOptions writerOptions;
        writerOptions.typeTrees = options.typeTrees;
        const EngineString diskPath = AppendPathName(dataFolder, file);
        ok = WriteSerializedFile(file, objects, writerOptions, diskPath.c_str());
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
        if (!hasValue)
        {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        PlayerDataBuildOptions::ObjectAt at;
        if (name == "--omit-file")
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
