#pragma once

#include "Runtime/Core/StringUtilities.h"

// The name of the built-in resource file in the player data.
extern const char* const kDefaultResourcesFile;

// Writes "kemra default resources" into `dataFolder` (big-endian with
// `bigEndian`): the built-in shaders
// from Data/Shaders at their fixed local IDs (the error shader at 17, the
// clear shader at 68), each packed: its text referring to the entries of its
// LZ4-compressed sub-program blob; the default font "Arial.ttf"; and the GUI
// skin with its pictures (see DefaultSkin.h). False, with a logged line naming the
// file, when a source cannot be read or packed, or the file written.
bool WriteDefaultResources(const EngineString& dataFolder, bool bigEndian);
