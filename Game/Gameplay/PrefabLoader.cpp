#include "Game/Gameplay/PrefabLoader.h"

#include "ScriptAPI/core/Resources.h"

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

constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PrefabLoader, TakeFromPool, kMethodPublic | kMethodStatic),
    // called by the pooled entities
    COVANE_METHOD(PrefabLoader, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Release, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(PrefabLoaderClass, WithMethods(Game::DeclareGameClass("PrefabLoader", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader)), kMethods))
}
