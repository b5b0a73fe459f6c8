#include "Game/Gameplay/PrefabLoader.h"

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
};
KEMRA_GAME_CLASS(PrefabLoaderClass, With(Game::DeclareGameClass("PrefabLoader", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader)), kFields, kMethods))
}
