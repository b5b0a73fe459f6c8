/*
 * Turns the build options into the names of the player files, and a file name back into its scene
 * number. PlayerDataFileNames makes the list that the writing, packing and moving steps walk and
 * that IsKnownFile searches. The list also depends on the shared s_SceneResources, so it names
 * just those resource files whose scenes have an entry at the time of the call.
 */
#include "Tools/PlayerDataBuilder/PlayerFileNames.h"

#include <algorithm>

#include "Runtime/Core/StringUtilities.h"
#include "Tools/PlayerDataBuilder/SceneAssetImport.h"

// The last two must equal what LevelFileName and SharedAssetsFileName give for scene 0, since
// SceneOfFile compares against those.
const char* const kPlayerDataFiles[4] = {
    "globalgamemanagers", "globalgamemanagers.assets", "level0", "sharedassets0.assets"};
const char* const kPlayerDataArchiveName = "data.kemra3d";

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
    // An empty scene list still counts as one, the default scene, which gets level0 and
    // sharedassets0.assets.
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
    // The size must exceed the suffix, so ".resource" alone is no match.
    return file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int SceneOfFile(const PlayerDataBuildOptions& options, const char* file, bool sharedAssets)
{
    // Compares whole names instead of parsing the number, so a level beyond the build's scenes
    // gives -1.
    for (size_t i = 0; i < SceneCount(options); ++i)
        if ((sharedAssets ? SharedAssetsFileName(i) : LevelFileName(i)) == file)
            return (int)i;
    return -1;
}

std::vector<std::string> PlayerDataFileNames(const PlayerDataBuildOptions& options)
{
    std::vector<std::string> names(std::begin(kPlayerDataFiles), std::end(kPlayerDataFiles));
    // Starts at 1 because the fixed names already hold scene 0's pair; two scenes add level1 and
    // sharedassets1.assets.
    for (size_t scene = 1; scene < SceneCount(options); ++scene)
    {
        names.push_back(LevelFileName(scene));
        names.push_back(SharedAssetsFileName(scene));
    }
    for (const auto& resource : s_SceneResources)
        names.push_back(ResourceFileName(resource.first));
    return names;
}
