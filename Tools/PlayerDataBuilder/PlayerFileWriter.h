#pragma once

#include "Runtime/Core/StringUtilities.h"
#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

inline constexpr const char kStagingFolderName[] = ".building";

// The player files (or their archive) and Info.plist, into `staging`.
bool WriteStagedPlayerData(const EngineString& staging, const PlayerDataBuildOptions& options);
// The staged files take the place of the earlier ones; what this build does
// not write (files left out, the other form) must not survive from an
// earlier build.
bool MoveStagedPlayerData(const EngineString& staging, const char* outFolder, const EngineString& dataFolder,
    const PlayerDataBuildOptions& options);
