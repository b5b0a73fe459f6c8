#pragma once

#include <string>

struct PlayerDataBuildOptions;

// The kit's sample picture, which a texture download without an address of
// its own shows: the content folder's "UI/Sample.png", copied loose into the
// player data's "UI/Sample.png" (never into the archive: the download reads
// it from the disk through a file: URL). Nothing to do without a content
// folder or when the folder has no sample; false when the copy fails.
bool CopySamplePicture(const std::string& dataFolder, const PlayerDataBuildOptions& options);
