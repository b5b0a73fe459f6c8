#include "Game/Gameplay/PrefabCache.h"

PrefabCache* PrefabCache::Instance = nullptr;

void PrefabCache::Awake()
{
    Instance = this;
}

KemraEngine::GameObject* PrefabCache::Find(covane::String* name)
{
    for (size_t i = 0; i < covane::ArrayLength(prefabs); ++i)
    {
        auto* prefab = static_cast<KemraEngine::GameObject*>(covane::ArrayGetObject(prefabs, i));
        if (KemraEngine::Object::op_Implicit(prefab) && covane::StringEquals(prefab->get_name(), name))
            return prefab;
    }
    return nullptr;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(PrefabCache, prefabs, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_STATIC_FIELD(PrefabCache, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PrefabCache, Awake, kMethodPrivate),
    COVANE_METHOD(PrefabCache, Find, kMethodPublic),
};
KEMRA_GAME_CLASS(PrefabCacheClass, With(Game::DeclareGameClass("PrefabCache", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PrefabCache)), kFields, kMethods))
}
