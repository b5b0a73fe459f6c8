#pragma once

#include "Runtime/Core/StringUtilities.h"

// Directory functions over the virtual file system.

// Creates the path and any missing parents. True for an empty path or an
// existing directory; false when a file has the path's name or a level cannot
// be created. A one-component relative path is created in the current directory.
bool CreateDirectoryRecursive(const char* path);
// base + the 32 digits of a new GUID (no separator inserted), created as a
// directory; up to `attempts` tries, each failure logged as a warning. Empty
// when every attempt failed.
EngineString CreateUniqueTemporaryDirectory(const char* base, int attempts);
// The platform's documents directory, created when missing; empty when the
// platform gives none or it cannot be created.
EngineString GetPersistentDataPath();
// The name of the shared cache folder, "Shared".
EngineString GetSharedCacheFolderName();
