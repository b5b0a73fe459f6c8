#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/FileUtilities.h"
#include "Tools/PlayerDataBuilder/BuildPlan.h"
#include "Tools/PlayerDataBuilder/LaunchImages.h"
#include "Tools/PlayerDataBuilder/SamplePicture.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuildState.h"
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"
#include "Tools/PlayerDataBuilder/PlayerFileWriter.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"
#include "Tools/PlayerDataBuilder/SceneGIData.h"
#include "Tools/PlayerDataBuilder/StoreResources.h"

// The options of the build running, for the importers it calls.
const PlayerDataBuildOptions* s_Options = nullptr;

// Scripting for imported assets with script fields (prefabs' script
// components): started by the first such import, it runs until the build's
// objects are gone, since those assets live until their file is written.
std::optional<SceneScriptingScope> s_BuildScripting;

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
    return moved && CopySceneGIData(dataFolder.c_str(), options) && CopySamplePicture(dataFolder.c_str(), options) &&
           WriteStoreResources(outFolder) && WriteLaunchImages(outFolder);
}

PlayerDataBuildOptions* s_ReleasableOptions = nullptr;

bool BuildPlayerDataReleasingScenes(const char* outFolder, PlayerDataBuildOptions& options)
{
    s_ReleasableOptions = &options;
    const bool built = BuildPlayerData(outFolder, options);
    s_ReleasableOptions = nullptr;
    return built;
}

namespace
{
template<class T>
void Release(T& value)
{
    T().swap(value);
}

void ReleaseDescription(SceneGameObjectDescription& gameObject)
{
    Release(gameObject.name);
    Release(gameObject.scripts);
    Release(gameObject.fields);
    Release(gameObject.source);
    Release(gameObject.path);
    Release(gameObject.transformFields);
    Release(gameObject.components);
}
}

bool SceneDescriptionsReleasable(size_t index)
{
    return s_ReleasableOptions != nullptr && index < s_ReleasableOptions->scenes.size();
}

void ReleaseSceneDescriptions(size_t index)
{
    if (!SceneDescriptionsReleasable(index))
        return;
    // The user tags are numbered in the order scenes first give them: the
    // first game object of each tag keeps its place, the rest of the list
    // goes (a large scene's list is itself tens of megabytes).
    std::vector<SceneGameObjectDescription>& gameObjects = s_ReleasableOptions->scenes[index].gameObjects;
    std::vector<SceneGameObjectDescription> tagged;
    for (SceneGameObjectDescription& gameObject : gameObjects)
    {
        const bool first = std::none_of(tagged.begin(), tagged.end(),
            [&gameObject](const SceneGameObjectDescription& kept) { return kept.tag == gameObject.tag; });
        if (gameObject.tag.empty() || !first)
            continue;
        ReleaseDescription(gameObject);
        tagged.push_back(std::move(gameObject));
    }
    gameObjects.swap(tagged);
}

void ReleaseGameObjectDescription(size_t index, size_t gameObject)
{
    if (SceneDescriptionsReleasable(index) && gameObject < s_ReleasableOptions->scenes[index].gameObjects.size())
        ReleaseDescription(s_ReleasableOptions->scenes[index].gameObjects[gameObject]);
}

std::string SceneLocation(const SceneGameObjectDescription& gameObject)
{
    return gameObject.source.empty() ? std::string() : gameObject.source + ": ";
}
