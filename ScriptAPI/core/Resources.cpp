#include "ScriptAPI/core/Resources.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

KemraEngine::Object* Resources::Load(String* path, TypeObject* systemTypeInstance)
{
    static InternalCallSlot<covane::Object*(String*, covane::Object*)> s_Native;
    return static_cast<KemraEngine::Object*>(s_Native.Get("KemraEngine.Resources::Load(System.String,System.Type)")(path, systemTypeInstance));
}

KemraEngine::Object* Resources::Load(String* path)
{
    return Load(path, TypeOf<KemraEngine::Object>());
}

covane::Array* Resources::FindObjectsOfTypeAll(TypeObject* type)
{
    static InternalCallSlot<covane::Array*(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.Resources::FindObjectsOfTypeAll(System.Type)")(type);
}

AsyncOperation* Resources::UnloadUnusedAssets()
{
    static InternalCallSlot<covane::Object*()> s_Native;
    return static_cast<AsyncOperation*>(s_Native.Get("KemraEngine.Resources::UnloadUnusedAssets()")());
}

namespace
{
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
