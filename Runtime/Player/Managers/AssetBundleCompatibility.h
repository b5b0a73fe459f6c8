#pragma once

#include <vector>

#include "Runtime/Core/StringUtilities.h"

class AssetBundle;

// The checks that refuse a bundle built for another engine version or with
// other class layouts. Each answers false with the message the loader
// reports (`message` empty on success); `sourceName` names the bundle in it.
// Thread safety: main thread (they read the persistent manager and the
// build settings).

// A bundle without the stored compatibility mark (read as 0) is refused.
bool CheckAssetBundleRuntimeCompatibility(const AssetBundle& bundle, const char* sourceName, EngineString& message);
// A file with type trees passes; otherwise every stored type hash must equal
// the running one (16 zero bytes for a class the build does not know).
bool CheckSerializedFileTypeHashes(const char* filePath, const char* sourceName, EngineString& message);
// Closes each file's stream and forgets its mappings, in order.
void UnloadSerializedFiles(const std::vector<EngineString>& filePaths);
