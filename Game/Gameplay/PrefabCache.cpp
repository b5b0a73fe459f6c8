#include "Game/Gameplay/PrefabCache.h"

PrefabCache* PrefabCache::Instance = nullptr;

namespace
{
constexpr const char* kPoolListClass = "System.Collections.Generic.List`1<PrefabLoader>";
constexpr const char* kCacheObjectName = "PrefabCache";
}

void PrefabCache::Awake()
{
    Instance = this;
    if (pools == nullptr)
    {
        static covane::Class* listClass = covane::ClassFromFullName(kPoolListClass);
        pools = covane::ListNew(listClass);
        PrefabLoader* entities = PrefabLoader::Create(covane::StringNew(kPooledEntityLoader));
        covane::ListAdd(pools, &entities);
    }
}

PrefabCache* PrefabCache::GetInstance()
{
    if (!KemraEngine::Object::op_Implicit(Instance))
        KemraEngine::GameObject::New(covane::StringNew(kCacheObjectName))->AddComponent<PrefabCache>();
    return Instance;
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

PrefabLoader* PrefabCache::FindLoader(covane::String* name)
{
    for (int32_t i = 0; pools != nullptr && i < pools->_size; ++i)
    {
        PrefabLoader* loader = *static_cast<PrefabLoader**>(covane::ListElementAddress(pools, i));
        if (loader != nullptr && covane::StringEquals(loader->poolName, name))
            return loader;
    }
    return nullptr;
}

PrefabLoader* PrefabCache::AddLoader(covane::String* name)
{
    if (pools == nullptr)
        Awake();
    PrefabLoader* made = PrefabLoader::Create(name);
    covane::ListAdd(pools, &made);
    return made;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(PrefabCache, prefabs, "KemraEngine.GameObject[]", kFieldPublic),
    COVANE_FIELD_TYPED(PrefabCache, pools, kPoolListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(PrefabCache, releasedCallback, "System.Object", kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(PrefabCache, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PrefabCache, Awake, kMethodPrivate),
    COVANE_METHOD(PrefabCache, GetInstance, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabCache, Find, kMethodPublic),
    COVANE_METHOD(PrefabCache, FindLoader, kMethodPublic),
    COVANE_METHOD(PrefabCache, AddLoader, kMethodPublic),
};
KEMRA_GAME_CLASS(PrefabCacheClass, With(Game::DeclareGameClass("PrefabCache", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PrefabCache)), kFields, kMethods))
}
