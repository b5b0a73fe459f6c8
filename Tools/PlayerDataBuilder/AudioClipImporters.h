#pragma once

#include <string>

#include "Tools/PlayerDataBuilder/AssetImporters.h"

// ".wav", ".ogg", ".aac": audio clips whose bytes lie in the resource file.
bool ImportWavClip(const AssetImportSource& source, std::string& error);
bool ImportOggClip(const AssetImportSource& source, std::string& error);
bool ImportAacClip(const AssetImportSource& source, std::string& error);
