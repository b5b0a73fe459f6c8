/*
 * Replaces each scene's GI folder under the data folder with the one beside its source
 * description, taking the scenes in build order. Filesystem failures arrive as error codes, and
 * the first failed copy ends the loop, with the folders of earlier scenes already replaced.
 */
#include "Tools/PlayerDataBuilder/SceneGIData.h"

#include <filesystem>
#include <system_error>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

bool CopySceneGIData(const std::string& dataFolder, const PlayerDataBuildOptions& options)
{
    namespace fs = std::filesystem;
    for (const SceneBuildDescription& scene : options.scenes)
    {
        const fs::path target = fs::path(dataFolder) / GetGIFolderForScenePath(scene.path).c_str();
        std::error_code error;
        // Comes before the two checks that skip a scene, so that skipped scenes are cleared too.
        fs::remove_all(target, error);
        if (scene.sourceFile.empty())
            continue;
        const fs::path source = GetGIFolderForScenePath(scene.sourceFile).c_str();
        if (!fs::is_directory(source, error))
            continue;
        fs::create_directories(target, error);
        if (!error)
            fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error)
        {
            LogError(FormatString("player-data-builder: cannot copy the GI data \"%s\" to \"%s\": %s",
                source.string().c_str(), target.string().c_str(), error.message().c_str()));
            return false;
        }
    }
    return true;
}
