/*
 * Two small components that read their object's local position in Start and write it back on
 * request, so a restore makes sense only after Start has run.
 */
#include "Game/UIKit/UIPositionKeepers.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "Game/UIKit/UITweener.h"

using KemraEngine::Transform;

void UIPositionReset::Start()
{
    savedPosition = UiTools::OwnTransform(this)->get_localPosition();
}

void UIPositionReset::RestorePosition()
{
    // Takes every tweener on the object, whatever it animates; a position tween left running would
    // write over the restored place.
    covane::Array* tweens = GetComponents<UITweener>();
    for (size_t i = 0; i < covane::ArrayLength(tweens); ++i)
        KemraEngine::Object::Destroy(static_cast<KemraEngine::Object*>(covane::ArrayGetObject(tweens, i)), 0.0f);
    UiTools::OwnTransform(this)->set_localPosition(savedPosition);
}

void UIPositionOffset::Start()
{
    savedY = UiTools::OwnTransform(this)->get_localPosition().y;
}

void UIPositionOffset::RestoreY()
{
    Transform* own = UiTools::OwnTransform(this);
    // Starts from the current position, so x and z survive: with a saved height of 10, (5, 40, 0)
    // becomes (5, 10, 0). Tweens are left alone here.
    KemraEngine::Vector3 p = own->get_localPosition();
    p.y = savedY;
    own->set_localPosition(p);
}

namespace
{
using namespace covane;

// Registered as a plain public field, though Start overwrites any value set before it.
constexpr FieldDef kResetFields[] = {COVANE_FIELD(UIPositionReset, savedPosition, kFieldPublic)};
constexpr MethodDef kResetMethods[] = {
    COVANE_METHOD(UIPositionReset, Start, kMethodPrivate),
    COVANE_METHOD(UIPositionReset, RestorePosition, kMethodPublic),
};
KEMRA_GAME_CLASS(UIPositionResetClass, With(Game::DeclareGameClass("UIPositionReset", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPositionReset)), kResetFields, kResetMethods))

constexpr FieldDef kOffsetFields[] = {COVANE_FIELD(UIPositionOffset, savedY, kFieldPublic)};
constexpr MethodDef kOffsetMethods[] = {
    COVANE_METHOD(UIPositionOffset, Start, kMethodPrivate),
    COVANE_METHOD(UIPositionOffset, RestoreY, kMethodPublic),
};
KEMRA_GAME_CLASS(UIPositionOffsetClass, With(Game::DeclareGameClass("UIPositionOffset", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIPositionOffset)), kOffsetFields, kOffsetMethods))
}
