#include "Game/Gameplay/PrefabLoader.h"

#include "ScriptAPI/core/Resources.h"

namespace
{
constexpr const char* kHeldListClass = "System.Collections.Generic.List`1<KemraEngine.GameObject>";
}

PrefabLoader* PrefabLoader::Create(covane::String* name)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* made = static_cast<PrefabLoader*>(covane::NewObject(klass));
    made->poolName = name;
    return made;
}

void PrefabLoader::Hold(KemraEngine::GameObject* prefab)
{
    if (loaded == nullptr)
    {
        static covane::Class* listClass = covane::ClassFromFullName(kHeldListClass);
        loaded = covane::ListNew(listClass);
    }
    covane::ListAdd(loaded, &prefab);
}

KemraEngine::GameObject* PrefabLoader::TakeFromPool(KemraEngine::GameObject* prefab, KemraEngine::GameObject*)
{
    KemraEngine::GameObject* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
    made->SetActiveRecursively(true);
    return made;
}

// ---- called by the pooled entities ----

KemraEngine::GameObject* PrefabLoader::Spawn(covane::String* path)
{
    KemraEngine::Object* prefab = KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::GameObject>());
    if (!KemraEngine::Object::op_Implicit(prefab))
        return nullptr;
    return TakeFromPool(static_cast<KemraEngine::GameObject*>(prefab), nullptr);
}

void PrefabLoader::Release(KemraEngine::GameObject* instance)
{
    if (KemraEngine::Object::op_Implicit(instance))
        KemraEngine::Object::DestroyNow(instance);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PrefabLoader, poolName, kFieldPublic),
    COVANE_FIELD_TYPED(PrefabLoader, loadedCallback, "System.Object", kFieldPublic),
    COVANE_FIELD_TYPED(PrefabLoader, loaded, kHeldListClass, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PrefabLoader, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Hold, kMethodPublic),
    COVANE_METHOD(PrefabLoader, TakeFromPool, kMethodPublic | kMethodStatic),
    // called by the pooled entities
    COVANE_METHOD(PrefabLoader, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Release, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(PrefabLoaderClass, With(Game::DeclareGameClass("PrefabLoader", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader)), kFields, kMethods))
}
