#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// The names of the player files a build writes and the fixed places in them
// that the build's steps share.

inline constexpr const char kScriptAssetsFile[] = "globalgamemanagers.assets";
// The script assets follow the preload data in their file.
inline constexpr int64_t kFirstScriptPathID = 2;

bool Contains(const std::vector<std::string>& list, const char* value);
// Whether a build with `options` writes a player file called `file`.
bool IsKnownFile(const PlayerDataBuildOptions& options, const std::string& file);
// The scenes a build writes: the default scene when the options name none.
size_t SceneCount(const PlayerDataBuildOptions& options);
// "level<n>", "sharedassets<n>.assets" and "sharedassets<n>.resource".
std::string LevelFileName(size_t scene);
std::string SharedAssetsFileName(size_t scene);
std::string ResourceFileName(size_t scene);
bool IsResourceFileName(const std::string& file);
// The scene whose level file (or, with `sharedAssets`, whose shared assets
// file) `file` is; -1 for the managers' files.
int SceneOfFile(const PlayerDataBuildOptions& options, const char* file, bool sharedAssets);
