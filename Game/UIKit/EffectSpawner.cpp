/*
 * Runs short-lived popups taken from a named pool. A caller gets one from Spawn and places it with
 * Show, which starts the coroutine that animates it and finally hands it back through Release.
 * Because instances are reused, each run has to reset what the last one changed: Show restores the
 * scale and position, and Routine the colour.
 */
#include "Game/UIKit/EffectSpawner.h"

#include "Game/Gameplay/PrefabLoader.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/Resources.h"
#include "ScriptAPI/core/Transform.h"

using KemraEngine::Color;
using KemraEngine::Vector3;

KemraEngine::GameObject* EffectSpawner::prefab = nullptr;

namespace
{
PrefabLoader* PopupPool()
{
    return PrefabLoader::ForPool(covane::StringNew(EffectSpawner::kPoolName));
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}
}

EffectSpawner* EffectSpawner::Spawn()
{
    covane::String* path = covane::StringNew(kPrefabPath);
    // The prefab is shared by all popups and loaded again only when it is no longer live. The
    // instance itself comes from the pool, by the same path.
    if (!Game::IsLive(prefab))
    {
        KemraEngine::Object* loaded =
            KemraEngine::Resources::Load(path, KemraEngine::TypeOf<KemraEngine::GameObject>());
        static covane::Class* objectClass = covane::ClassFromFullName("KemraEngine.GameObject");
        // A failed load passes this check as null; only a resource of the wrong type raises.
        if (loaded != nullptr && !covane::ObjectIsInstanceOf(loaded, objectClass))
            covane::RaiseNew("System", "InvalidCastException", "the popup resource is not a game object");
        prefab = static_cast<KemraEngine::GameObject*>(loaded);
    }
    KemraEngine::GameObject* made = PopupPool()->TakeActive(path);
    if (!Game::IsLive(made))
        Game::RaiseNullReference();
    return made->GetComponent<EffectSpawner>();
}

void EffectSpawner::Show(float x, float y)
{
    KemraEngine::Transform* own = TransformOf(this);
    // A reused popup still has the 1.5 scale of its last run.
    own->set_localScale(Vector3(1.0f, 1.0f, 1.0f));
    // The position must be set before the routine starts, since the routine measures the rise from
    // it.
    own->set_position(Vector3(x, y, own->get_position().z));
    StartRoutine();
}

KemraEngine::Coroutine* EffectSpawner::StartRoutine()
{
    return Game::StartCoroutine(this, Routine());
}

covane::CoroutineEnumerator* EffectSpawner::Routine()
{
    KemraEngine::GameObject* popup = get_gameObject();
    TweenScale::Begin(popup, kSeconds, Vector3(1.5f, 1.5f, 1.0f))->style = UITweener::kOnce;
    TweenPosition::Begin(popup, kSeconds, TransformOf(this)->get_localPosition() + Vector3(0.0f, kRise, 0.0f))->style =
        UITweener::kOnce;
    if (UIWidget* widget = popup->GetComponentInChildren<UIWidget>(); Game::IsLive(widget))
    {
        // Undoes the fade to fully transparent left by an earlier run.
        widget->SetColor(Color{0.75f, 0.75f, 0.75f, 0.75f});
        // The colour tween goes on the widget's own object, which may be a child of the popup.
        TweenColor::Begin(widget->get_gameObject(), kSeconds, Color{0.0f, 0.0f, 0.0f, 0.0f})->style = UITweener::kOnce;
    }
    // Waits as long as the tweens last, so the popup is not returned in the middle of its
    // animation.
    co_yield Game::WaitSeconds(kSeconds);
    // Must stay last: from here on the pool may give this popup to another Spawn.
    Release(this);
}

void EffectSpawner::Release(EffectSpawner* popup)
{
    if (!Game::IsLive(popup))
        Game::RaiseNullReference();
    // The pool keeps its waiting instances inactive and unparented.
    PopupPool()->ReleaseInstance(popup->get_gameObject());
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(EffectSpawner, prefab, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(EffectSpawner, Spawn, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectSpawner, Show, kMethodPublic),
    COVANE_METHOD(EffectSpawner, Routine, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, StartRoutine, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, Release, kMethodPublic | kMethodStatic),
    COVANE_METHOD(EffectSpawner, OnSpawned, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, OnDespawned, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, OnEnable, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, OnDisable, kMethodPrivate),
    COVANE_METHOD(EffectSpawner, OnDestroy, kMethodPrivate),
};
KEMRA_GAME_CLASS(EffectSpawnerClass, With(Game::DeclareGameClass("EffectSpawner", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(EffectSpawner)), kFields, kMethods))
}
