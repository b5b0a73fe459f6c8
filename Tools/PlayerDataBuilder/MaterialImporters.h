#pragma once

#include <string>

#include "Tools/PlayerDataBuilder/AssetImporters.h"

// Materials by their shader and properties, and primitive meshes.
bool ImportMaterialDescription(const AssetImportSource& source, std::string& error);
bool ImportPrimitiveDescription(const AssetImportSource& source, std::string& error);
