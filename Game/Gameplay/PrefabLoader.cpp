#include "Game/Gameplay/PrefabLoader.h"

KemraEngine::GameObject* PrefabLoader::TakeFromPool(KemraEngine::GameObject* prefab, KemraEngine::GameObject*)
{
    KemraEngine::GameObject* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
    made->SetActiveRecursively(true);
    return made;
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(PrefabLoader, TakeFromPool, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(PrefabLoaderClass, WithMethods(Game::DeclareGameClass("PrefabLoader", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader)), kMethods))
}
