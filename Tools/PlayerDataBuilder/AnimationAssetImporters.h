#pragma once

#include <string>

#include "Tools/PlayerDataBuilder/AssetImporters.h"

// Animation clips, avatars and animator controllers from their descriptions.
bool ImportAnimationClipDescription(const AssetImportSource& source, std::string& error);
bool ImportAvatarDescription(const AssetImportSource& source, std::string& error);
bool ImportAnimatorControllerDescription(const AssetImportSource& source, std::string& error);
