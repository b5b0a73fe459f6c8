#pragma once

#include "ScriptAPI/core/Coroutines.h"

// The operations that asset-bundle loads and resource loads answer: an
// AsyncOperation each, whose results the scripts read when it is done. The
// engine makes the bundle requests (no constructor runs); every member on a
// request without an operation raises NullReferenceException "GetRef".
namespace KemraEngine
{
struct AssetBundleCreateRequest : AsyncOperation
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AssetBundleCreateRequest";

    // The loaded bundle's script object, or null.
    KemraEngine::Object* get_assetBundle();
    // The bundle loads without its compatibility checks.
    void DisableCompatibilityChecks();
};

struct AssetBundleRequest : AsyncOperation
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AssetBundleRequest";

    // The first loaded asset of the requested type, or null.
    KemraEngine::Object* get_asset();
    // A new KemraEngine.Object[] of every loaded asset that matches, in load order.
    covane::Array* get_allAssets();
};

// A resource load by path and type.
struct ResourceRequest : AsyncOperation
{
    covane::String* m_Path;
    covane::TypeObject* m_Type;
    static constexpr const char* kScriptTypeName = "KemraEngine.ResourceRequest";

    // Resources.Load of the path and type, asked again at each read.
    KemraEngine::Object* get_asset();
};
}
