#pragma once

#include <string>

#include "Tools/PlayerDataBuilder/AssetImporters.h"

// The lighting assets a description gives: lens flares and light probes.
bool ImportFlareDescription(const AssetImportSource& source, std::string& error);
bool ImportLightProbesDescription(const AssetImportSource& source, std::string& error);
