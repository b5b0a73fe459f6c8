/*
 * Records the pop-up's starting place when it wakes and restores it on Reset, which also destroys
 * whatever was spawned. Awake has to run first, because Reset relies on the position saved there.
 */
#include "Game/Gameplay/TimedPopupObject.h"

#include "ScriptAPI/core/Transform.h"

TimedPopupObject* TimedPopupObject::Instance = nullptr;

void TimedPopupObject::Awake()
{
    Instance = this;
    startPosition = static_cast<KemraEngine::Transform*>(get_transform())->get_localPosition();
}

void TimedPopupObject::Reset()
{
    // Reset may come with nothing spawned, or twice in a row, as the reference is cleared after
    // the destroy.
    if (spawned)
        KemraEngine::Object::DestroyNow(spawned.Get());
    spawned = nullptr;
    static_cast<KemraEngine::Transform*>(get_transform())->set_localPosition(startPosition);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TimedPopupObject, spawned, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TimedPopupObject, startPosition, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(TimedPopupObject, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TimedPopupObject, Awake, kMethodPrivate),
    COVANE_METHOD(TimedPopupObject, Reset, kMethodPublic),
};
KEMRA_GAME_CLASS(TimedPopupObjectClass, With(Game::DeclareGameClass("TimedPopupObject", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TimedPopupObject)), kFields, kMethods))
}
