#pragma once

#include <string>

struct PlayerDataBuildOptions;

// Puts each scene's precomputed real-time GI data where the player looks for
// it: the folder beside the scene description ("Checks/GI/level" for
// "Checks/level.json") is copied to the scene's GI folder under `dataFolder`
// ("Scenes/GI/level" for the build-list path "Scenes/level.json"). A scene
// without such a folder leaves none behind from an earlier build. False, with
// the error logged, when a copy fails.
bool CopySceneGIData(const std::string& dataFolder, const PlayerDataBuildOptions& options);
