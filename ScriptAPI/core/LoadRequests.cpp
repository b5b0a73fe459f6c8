#include "ScriptAPI/core/LoadRequests.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Resources.h"

namespace KemraEngine
{
using namespace covane;

KemraEngine::Object* AssetBundleCreateRequest::get_assetBundle()
{
    return static_cast<KemraEngine::Object*>(KEMRA_INTERNAL_CALL("KemraEngine.AssetBundleCreateRequest::get_assetBundle()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void AssetBundleCreateRequest::DisableCompatibilityChecks()
{
    KEMRA_INTERNAL_CALL("KemraEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()",
        void(ScriptingObjectPtr))(this);
}

KemraEngine::Object* AssetBundleRequest::get_asset()
{
    return static_cast<KemraEngine::Object*>(KEMRA_INTERNAL_CALL("KemraEngine.AssetBundleRequest::get_asset()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

Array* AssetBundleRequest::get_allAssets()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AssetBundleRequest::get_allAssets()",
        ScriptingArrayPtr(ScriptingObjectPtr))(this);
}

KemraEngine::Object* ResourceRequest::get_asset()
{
    return Resources::Load(m_Path, m_Type);
}

namespace
{
constexpr MethodDef kCreateRequestMethods[] = {
    COVANE_METHOD(AssetBundleCreateRequest, get_assetBundle, kMethodPublic),
    COVANE_METHOD(AssetBundleCreateRequest, DisableCompatibilityChecks, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AssetBundleCreateRequest, WithMethods(DeclareEngineClass("KemraEngine", "AssetBundleCreateRequest",
    "KemraEngine.AsyncOperation", kTypePublic, sizeof(AssetBundleCreateRequest)), kCreateRequestMethods))

constexpr MethodDef kBundleRequestMethods[] = {
    COVANE_METHOD(AssetBundleRequest, get_asset, kMethodPublic),
    COVANE_METHOD(AssetBundleRequest, get_allAssets, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AssetBundleRequest, WithMethods(DeclareEngineClass("KemraEngine", "AssetBundleRequest",
    "KemraEngine.AsyncOperation", kTypePublic, sizeof(AssetBundleRequest)), kBundleRequestMethods))

constexpr FieldDef kResourceRequestFields[] = {
    COVANE_FIELD_TYPED(ResourceRequest, m_Path, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(ResourceRequest, m_Type, "System.Type", kFieldPrivate),
};
constexpr MethodDef kResourceRequestMethods[] = {
    COVANE_METHOD(ResourceRequest, get_asset, kMethodPublic),
};
KEMRA_ENGINE_CLASS(ResourceRequest, With(DeclareEngineClass("KemraEngine", "ResourceRequest",
    "KemraEngine.AsyncOperation", kTypePublic, sizeof(ResourceRequest)), kResourceRequestFields, kResourceRequestMethods))
}
}
