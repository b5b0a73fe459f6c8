#include "Tools/PlayerDataBuilder/PlayerFileWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/ArchiveStorageWriter.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/DefaultResources.h"
#include "Tools/PlayerDataBuilder/ManagerSetup.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuildState.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"
#include "Tools/PlayerDataBuilder/SceneLinker.h"
#include "Tools/PlayerDataBuilder/SceneOrder.h"
#include "Tools/PlayerDataBuilder/ScriptClasses.h"

namespace
{
// One planned object made, reset and configured; null, logged, when it
// cannot be made or configured.
Object* CreatePlannedObject(const char* file, const PlannedObject& planned, const PlayerDataBuildOptions& options)
{
    const ClassRTTI* rtti = ClassIDToRTTI(planned.classID);
    Object* object = rtti != nullptr ? CreateObjectForFile(file, planned.classID, planned.pathID) : nullptr;
    if (object == nullptr)
    {
        LogError(FormatString("player-data-builder: class %d cannot be created for \"%s\"", planned.classID, file));
        return nullptr;
    }
    object->Reset();
    if (!ConfigureProjectSettings(*object, options))
    {
        DeleteObject(object);
        return nullptr;
    }
    Configure(*object, planned, file, options);
    return object;
}

// The file's own objects, made, reset and configured in plan order. False,
// logged, at the first that cannot be made or configured; what was made
// stays in `objects` for the caller to delete.
bool CreatePlannedObjects(const char* file, const std::vector<PlannedObject>& plan, const PlayerDataBuildOptions& options,
    std::vector<SerializedFileWriterObject>& objects)
{
    objects.reserve(plan.size());
    for (const PlannedObject& planned : plan)
    {
        Object* object = CreatePlannedObject(file, planned, options);
        if (object == nullptr)
            return false;
        objects.push_back(SerializedFileWriterObject{object, planned.pathID, 0, -1});
    }
    return true;
}

// The imported assets follow the shared assets' own objects; the build
// deletes them once every file is written.
void AppendImportedAssets(size_t scene, std::vector<SerializedFileWriterObject>& objects)
{
    for (const ImportedAsset& asset : s_Imported)
        for (size_t i = 0; i < asset.objects.size() && asset.scene == scene; ++i)
            objects.push_back(SerializedFileWriterObject{asset.objects[i], asset.pathIDs[i], 0, -1});
}

// A scene file's objects as they are being made: the scene they are of, the
// names its references find (while its descriptions are let go) and the
// objects whose fields name others, set once every object is made.
struct SceneInMaking
{
    size_t index = 0;
    SceneObjects objects;
    std::optional<SceneGameObjectNames> names;
    std::vector<size_t> needReferences;
};

// Game object `gameObject` (its objects `members` of `objects`) linked and
// given the stored fields that name no other object. Its description is let
// go then where the build may, unless later steps still read it: fields
// that name objects, script components.
bool CompleteGameObject(size_t gameObject, const std::vector<size_t>& members, const std::vector<PlannedObject>& plan,
    std::vector<SerializedFileWriterObject>& objects, SceneGameObjectLinker& linker, SceneInMaking& making)
{
    linker.Link(gameObject, objects, members);
    bool stillRead = !(*making.objects.scene)[gameObject].scripts.empty();
    std::string message;
    for (size_t member : members)
    {
        const NativeFieldsSet set = SetObjectNativeFields(*objects[member].object, plan[member], making.objects, nullptr, message);
        if (set == NativeFieldsSet::kFailed)
        {
            LogError("player-data-builder: " + message);
            return false;
        }
        if (set == NativeFieldsSet::kNeedsReferences)
        {
            making.needReferences.push_back(member);
            stillRead = true;
        }
    }
    if (!stillRead)
        ReleaseGameObjectDescription(making.index, gameObject);
    return true;
}

// A scene file's objects, made in plan order game object by game object:
// each is linked and given its fields as soon as its objects are made, so a
// large scene's descriptions make room for the objects that follow instead
// of being held beside all of them. False, logged, at the first object that
// cannot be made or field that cannot be set; what was made stays in
// `objects` for the caller to delete.
bool MakeSceneObjects(const char* file, const std::vector<PlannedObject>& plan, const PlayerDataBuildOptions& options,
    std::vector<SerializedFileWriterObject>& objects, SceneInMaking& making)
{
    const std::vector<SceneGameObjectDescription>& scene = *making.objects.scene;
    if (SceneDescriptionsReleasable(making.index))
    {
        making.names.emplace(scene);
        making.objects.names = &*making.names;
    }
    SceneGameObjectLinker linker(scene, SceneUserTags(options));
    objects.reserve(plan.size());
    std::vector<size_t> members;
    int current = -1;
    for (size_t i = 0; i <= plan.size(); ++i)
    {
        // Plans list each game object's objects together, after its father's.
        const bool next = i == plan.size() || (plan[i].gameObject >= 0 && plan[i].gameObject != current);
        if (next && current >= 0 && !CompleteGameObject((size_t)current, members, plan, objects, linker, making))
            return false;
        if (i == plan.size())
            break;
        if (next)
        {
            current = plan[i].gameObject;
            members.clear();
        }
        Object* object = CreatePlannedObject(file, plan[i], options);
        if (object == nullptr)
            return false;
        if (plan[i].gameObject >= 0)
            members.push_back(objects.size());
        objects.push_back(SerializedFileWriterObject{object, plan[i].pathID, 0, -1});
    }
    making.objects.gameObjects = std::move(linker.GameObjects());
    return true;
}

// The fields of scene objects that name others, the level managers' and
// the script components'; `scripting` is started when the script components
// need instances and the build runs no scripting of its own. False, logged,
// at the first field that cannot be set.
bool SetUpSceneObjects(const std::vector<PlannedObject>& plan, const PlayerDataBuildOptions& options,
    std::vector<SerializedFileWriterObject>& objects, const SceneInMaking& making,
    std::optional<SceneScriptingScope>& scripting)
{
    const SceneObjects& sceneObjects = making.objects;
    const JsonReferenceResolver resolver = SceneReferenceResolver(sceneObjects);
    std::string message;
    bool ok = true;
    for (size_t i = 0; ok && i < making.needReferences.size(); ++i)
    {
        const size_t member = making.needReferences[i];
        ok = SetObjectNativeFields(*objects[member].object, plan[member], sceneObjects, &resolver, message) ==
            NativeFieldsSet::kSet;
    }
    static const std::vector<SceneComponentDescription> kNoLevelManagers;
    const std::vector<SceneComponentDescription>& levelManagers =
        options.scenes.empty() ? kNoLevelManagers : options.scenes[making.index].levelManagers;
    ok = ok && SetLevelManagerFields(objects, plan, levelManagers, sceneObjects, message);
    if (!ok)
        LogError("player-data-builder: " + message);
    if (ok && NeedsScriptInstances(*sceneObjects.scene, plan))
    {
        if (!s_BuildScripting)
            scripting.emplace(BuilderScriptAssemblies());
        ok = SetSceneFields(objects, plan, sceneObjects, message);
        if (!ok)
            LogError("player-data-builder: " + message);
    }
    return ok;
}

bool WriteObjects(const char* file, const std::vector<SerializedFileWriterObject>& objects, const std::vector<int>& scripts,
    const EngineString& dataFolder, const PlayerDataBuildOptions& options)
{
    SerializedFileWriterOptions writerOptions;
    writerOptions.typeTrees = options.typeTrees;
    writerOptions.bigEndian = options.bigEndian;
    // A large scene's bytes would otherwise sit in memory beside all its objects.
    writerOptions.objectsOnDisk = true;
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
                layout.scripts.push_back(LocalSerializedObjectIdentifier{assetsFile, kFirstScriptPathID + (int64_t)script});
            layout.scriptCount = (int32_t)layout.scripts.size();
            layout.layOutAgain = true;
        };
    }
    return WriteSerializedFile(file, objects, writerOptions, diskPath.c_str(), patch);
}

namespace
{
int64_t HighestPathID(const std::vector<PlannedObject>& plan)
{
    int64_t highest = 0;
    for (const PlannedObject& planned : plan)
        highest = std::max(highest, planned.pathID);
    return highest;
}

// Components go before the game objects that hold them: a component's
// clean-up may still ask its game object (an animator whether it is active),
// and deleting a game object this way leaves its components' links to it.
void DeleteOwnedObjects(const std::vector<SerializedFileWriterObject>& objects, size_t owned)
{
    std::vector<Object*> rest;
    for (size_t i = 0; i < owned; ++i)
    {
        if (objects[i].object->IsDerivedFromClassID(Component::kClassID))
            DeleteObject(objects[i].object);
        else
            rest.push_back(objects[i].object);
    }
    for (Object* object : rest)
        DeleteObject(object);
}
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
    const std::vector<PlannedObject> plan = PlanFile(file, options);
    const int scene = SceneOfFile(options, file, false);
    // A scene's objects are all made here and gone once it is written:
    // their instance IDs need no map entries, which would take a large
    // scene's memory twice over.
    const bool idBlock = scene >= 0 && GetPersistentManager().BeginInstanceIDBlock(file, HighestPathID(plan));
    bool ok = true;
    if (scene >= 0)
    {
        const size_t index = (size_t)scene;
        SceneInMaking making;
        making.index = index;
        making.objects.scene = &SceneOf(options, index);
        making.objects.findAsset = [index](const std::string& path, Object*& found, std::string& error) {
            return FindImportedAsset(index, path, found, error);
        };
        ok = MakeSceneObjects(file, plan, options, objects, making) &&
            SetUpSceneObjects(plan, options, objects, making, scripting);
        if (ok)
            ReleaseSceneDescriptions(index);
    }
    else
        ok = CreatePlannedObjects(file, plan, options, objects);
    const size_t owned = objects.size();
    if (const int sharedAssetsScene = SceneOfFile(options, file, true); ok && sharedAssetsScene >= 0)
        AppendImportedAssets((size_t)sharedAssetsScene, objects);
    if (ok)
    {
        const std::vector<int> scripts = AssignScriptTypes(objects);
        ok = WriteObjects(file, objects, scripts, dataFolder, options);
    }
    DeleteOwnedObjects(objects, owned);
    if (idBlock)
        GetPersistentManager().EndInstanceIDBlock();
    if (runningScriptManager != nullptr && GetManagerFromContext(kMonoManager) == nullptr)
        SetManagerInContext(kMonoManager, runningScriptManager);
    return ok;
}

constexpr uint32_t kArchiveChunkSize = 131072;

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
        if (!ReadWholeFile(path.c_str(), bytes))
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

// <bundle>/Info.plist: the identifier the preferences file is named by, the
// orientations the interface may take, the launch spinner's style and where
// the hardware statistics report goes.
bool WriteInfoPlist(const char* outFolder)
{
    PropertyListValue info;
    info.kind = PropertyListValue::kDictionary;
    info.dictionary.emplace_back("CFBundleIdentifier", PropertyListValue::String(s_BundleInformation.identifier));
    PropertyListValue orientations;
    orientations.kind = PropertyListValue::kArray;
    for (const std::string& orientation : s_BundleInformation.orientations)
        orientations.array.push_back(PropertyListValue::String(orientation));
    info.dictionary.emplace_back("UISupportedInterfaceOrientations", std::move(orientations));
    info.dictionary.emplace_back(
        "Kemra_LoadingActivityIndicatorStyle", PropertyListValue::Integer(s_BundleInformation.activityIndicatorStyle));
    info.dictionary.emplace_back("KemraStatsURL", PropertyListValue::String(s_BundleInformation.statsURL));
    info.dictionary.emplace_back("KemraStatsHashPrefix", PropertyListValue::String(s_BundleInformation.statsHashPrefix));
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

namespace
{
bool MoveInto(const EngineString& from, const EngineString& to)
{
    std::error_code error;
    std::filesystem::rename(from.c_str(), to.c_str(), error);
    if (!error)
        return true;
    LogError(FormatString("player-data-builder: cannot move \"%s\" to \"%s\"", from.c_str(), to.c_str()));
    return false;
}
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
