#pragma once

#include <string>

#include "Tools/PlayerDataBuilder/PlayerDataBuilder.h"

// The bytes of the file at `path`; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// Appends the scene described in the JSON file at `path` (".json", or
// ".scene" for a scene kept beside the tests that run it); the build
// settings list it under Scenes/ by its file name.
bool AddSceneFile(const std::string& path, PlayerDataBuildOptions& options, std::string& error);
