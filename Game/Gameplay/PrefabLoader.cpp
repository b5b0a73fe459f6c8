#include "Game/Gameplay/PrefabLoader.h"

#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Transform.h"

namespace
{
constexpr const char* kHeldListClass = "System.Collections.Generic.List`1<KemraEngine.GameObject>";
constexpr const char* kPathListClass = "System.Collections.Generic.List`1<System.String>";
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
    if (!KemraEngine::Object::op_Implicit(instance))
        return;
    auto* member = instance->GetComponent<PoolMember>();
    if (KemraEngine::Object::op_Implicit(member) && member->loader != nullptr)
    {
        member->loader->Give(instance, member->path);
        return;
    }
    KemraEngine::Object::DestroyNow(instance);
}

KemraEngine::GameObject* PrefabLoader::Take(covane::String* path)
{
    for (int32_t i = 0; i < FreeCount(); ++i)
    {
        auto* waiting = *static_cast<covane::String**>(covane::ListElementAddress(freePaths, i));
        if (!covane::StringEquals(waiting, path))
            continue;
        auto* instance = *static_cast<KemraEngine::GameObject**>(covane::ListElementAddress(freeInstances, i));
        covane::ListRemoveAt(freeInstances, i);
        covane::ListRemoveAt(freePaths, i);
        // An instance destroyed while it waited is dropped.
        if (!KemraEngine::Object::op_Implicit(instance))
        {
            --i;
            continue;
        }
        instance->SetActiveRecursively(true);
        instance->SendMessage(covane::StringNew("OnSpawned"), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
        return instance;
    }
    KemraEngine::Object* prefab = KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::GameObject>());
    if (!KemraEngine::Object::op_Implicit(prefab))
        return nullptr;
    auto* original = static_cast<KemraEngine::GameObject*>(prefab);
    if (loaded == nullptr || covane::ListIndexOf(loaded, &original) < 0)
        Hold(original);
    KemraEngine::GameObject* made = TakeFromPool(original, nullptr);
    auto* member = made->AddComponent<PoolMember>();
    member->loader = this;
    member->path = path;
    return made;
}

void PrefabLoader::Give(KemraEngine::GameObject* instance, covane::String* path)
{
    if (freeInstances == nullptr)
    {
        static covane::Class* instanceList = covane::ClassFromFullName(kHeldListClass);
        static covane::Class* pathList = covane::ClassFromFullName(kPathListClass);
        freeInstances = covane::ListNew(instanceList);
        freePaths = covane::ListNew(pathList);
    }
    for (int32_t i = 0; i < FreeCount(); ++i)
        if (*static_cast<KemraEngine::GameObject**>(covane::ListElementAddress(freeInstances, i)) == instance)
            return;
    instance->SendMessage(covane::StringNew("OnDespawned"), nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
    instance->set_active(false);
    static_cast<KemraEngine::Transform*>(instance->get_transform())->set_parent(nullptr);
    covane::ListAdd(freeInstances, &instance);
    covane::ListAdd(freePaths, &path);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(PrefabLoader, poolName, kFieldPublic),
    COVANE_FIELD_TYPED(PrefabLoader, loadedCallback, "System.Object", kFieldPublic),
    COVANE_FIELD_TYPED(PrefabLoader, loaded, kHeldListClass, kFieldPrivate),
    COVANE_FIELD_TYPED(PrefabLoader, freeInstances, kHeldListClass, kFieldPrivate),
    COVANE_FIELD_TYPED(PrefabLoader, freePaths, kPathListClass, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(PrefabLoader, Create, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Hold, kMethodPublic),
    COVANE_METHOD(PrefabLoader, TakeFromPool, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Take, kMethodPublic),
    COVANE_METHOD(PrefabLoader, Give, kMethodPublic),
    // called by the pooled entities
    COVANE_METHOD(PrefabLoader, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(PrefabLoader, Release, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(PrefabLoaderClass, With(Game::DeclareGameClass("PrefabLoader", "System.Object",
    kTypePublic | kTypeSealed, sizeof(PrefabLoader)), kFields, kMethods))
}

namespace
{
using namespace covane;

constexpr FieldDef kMemberFields[] = {
    COVANE_FIELD(PoolMember, loader, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(PoolMember, path, kFieldPublic | kFieldNotSerialized),
};
constexpr MethodDef kMemberMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PoolMember::Construct, kMethodPublic),
};
KEMRA_GAME_CLASS(PoolMemberClass, With(Game::DeclareGameClass("PoolMember", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PoolMember)), kMemberFields, kMemberMethods))
}
