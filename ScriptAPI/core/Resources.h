#pragma once

#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Resources: assets of the player data by resource path, every
// loaded object of a type, and the unloading of the assets nothing
// references any more.
namespace KemraEngine
{
struct Resources : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Resources";

    // The asset at `path` when it is of `systemTypeInstance`, else null.
    static KemraEngine::Object* Load(covane::String* path, covane::TypeObject* systemTypeInstance);
    // The asset at `path` of any type, else null.
    static KemraEngine::Object* Load(covane::String* path);
    // Every loaded object of the type: assets, inactive and hidden objects
    // included. Null, logged, for a type that is no engine object type.
    static covane::Array* FindObjectsOfTypeAll(covane::TypeObject* type);
    static AsyncOperation* UnloadUnusedAssets();
};
}
