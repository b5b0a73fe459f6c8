#pragma once

#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Resources: assets of the player data by resource path, and the
// unloading of the assets nothing references any more.
namespace KemraEngine
{
struct Resources : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Resources";

    // The asset at `path` when it is of `systemTypeInstance`, else null.
    static KemraEngine::Object* Load(covane::String* path, covane::TypeObject* systemTypeInstance);
    // The asset at `path` of any type, else null.
    static KemraEngine::Object* Load(covane::String* path);
    static AsyncOperation* UnloadUnusedAssets();
};
}
