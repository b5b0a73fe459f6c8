/*
 * Each behaviour ends the game object it sits on with a single engine call, and the tables at the
 * end register the classes together with their methods, which is what lets a caller find them by
 * name.
 */
#include "Game/Gameplay/SelfDestroy.h"

#include "ScriptAPI/core/GameObject.h"

void SelfDestroy::DestroySelf()
{
    // The game object is passed, not this component, so the other components on it go too.
    KemraEngine::Object::DestroyNow(get_gameObject());
}

void DestroyHelper::DestroyObject()
{
    KemraEngine::Object::DestroyNow(get_gameObject());
}

void DeactivateHelper::DeactivateObject()
{
    // The object is kept, so set_active(true) can bring it back.
    get_gameObject()->set_active(false);
}

namespace
{
using namespace covane;

constexpr MethodDef kSelfMethods[] = {COVANE_METHOD(SelfDestroy, DestroySelf, kMethodPublic)};
KEMRA_GAME_CLASS(SelfDestroyClass, WithMethods(Game::DeclareGameClass("SelfDestroy", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SelfDestroy)), kSelfMethods))
constexpr MethodDef kDestroyMethods[] = {COVANE_METHOD(DestroyHelper, DestroyObject, kMethodPublic)};
KEMRA_GAME_CLASS(DestroyHelperClass, WithMethods(Game::DeclareGameClass("DestroyHelper", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DestroyHelper)), kDestroyMethods))
constexpr MethodDef kDeactivateMethods[] = {COVANE_METHOD(DeactivateHelper, DeactivateObject, kMethodPublic)};
KEMRA_GAME_CLASS(DeactivateHelperClass, WithMethods(Game::DeclareGameClass("DeactivateHelper",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(DeactivateHelper)), kDeactivateMethods))
}
