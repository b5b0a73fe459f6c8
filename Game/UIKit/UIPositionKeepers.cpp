#include "Game/UIKit/UIPositionKeepers.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UITweener.h"

using KemraEngine::Transform;

namespace
{
Transform* OwnTransform(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}
}

void UIPositionReset::Start()
{
    savedPosition = OwnTransform(this)->get_localPosition();
}

void UIPositionReset::RestorePosition()
{
    covane::Array* tweens = GetComponents<UITweener>();
    for (size_t i = 0; i < covane::ArrayLength(tweens); ++i)
        KemraEngine::Object::Destroy(static_cast<KemraEngine::Object*>(covane::ArrayGetObject(tweens, i)), 0.0f);
    OwnTransform(this)->set_localPosition(savedPosition);
}

void UIPositionOffset::Start()
{
    savedY = OwnTransform(this)->get_localPosition().y;
}

void UIPositionOffset::RestoreY()
{
    Transform* own = OwnTransform(this);
    KemraEngine::Vector3 p = own->get_localPosition();
    p.y = savedY;
    own->set_localPosition(p);
}

namespace
{
using namespace covane;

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
