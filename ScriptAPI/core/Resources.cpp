/*
 * Passes asset loading, object searches and asset unloading from script to the engine's internal
 * calls. The one-argument Load supplies a type and joins the two-argument one, so both share a
 * single native entry. Results come back as plain runtime objects and are cast here to the engine
 * types the script signatures promise.
 */
#include "ScriptAPI/core/Resources.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

KemraEngine::Object* Resources::Load(String* path, TypeObject* systemTypeInstance)
{
    return static_cast<KemraEngine::Object*>(KEMRA_INTERNAL_CALL("KemraEngine.Resources::Load(System.String,System.Type)",
        covane::Object*(String*, covane::Object*))(path, systemTypeInstance));
}

KemraEngine::Object* Resources::Load(String* path)
{
    // The engine's base object type serves as the filter, so an asset of any engine type passes
    // it.
    return Load(path, TypeOf<KemraEngine::Object>());
}

covane::Array* Resources::FindObjectsOfTypeAll(TypeObject* type)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Resources::FindObjectsOfTypeAll(System.Type)",
        covane::Array*(covane::Object*))(type);
}

AsyncOperation* Resources::UnloadUnusedAssets()
{
    return static_cast<AsyncOperation*>(KEMRA_INTERNAL_CALL("KemraEngine.Resources::UnloadUnusedAssets()",
        covane::Object*())());
}

namespace
{
// Load is overloaded in C++, so each row needs a cast to pick the function whose address it takes;
// both are published under the one script name.
constexpr MethodDef kResourcesMethods[] = {
    COVANE_METHOD_NAMED("Load", static_cast<KemraEngine::Object* (*)(String*, TypeObject*)>(&Resources::Load),
        kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("Load", static_cast<KemraEngine::Object* (*)(String*)>(&Resources::Load),
        kMethodPublic | kMethodStatic),
    COVANE_METHOD(Resources, FindObjectsOfTypeAll, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Resources, UnloadUnusedAssets, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(ResourcesClass, WithMethods(DeclareEngineClass("KemraEngine", "Resources", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Resources)), kResourcesMethods))
}
}
