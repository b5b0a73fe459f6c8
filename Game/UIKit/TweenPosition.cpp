#include "Game/UIKit/TweenPosition.h"

void TweenPosition::ApplyFactor(float at, bool)
{
    Target()->set_localPosition(Blend(from, to, at));
}

TweenPosition* TweenPosition::Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 position)
{
    TweenPosition* tween = UITweener::Begin<TweenPosition>(target, seconds);
    tween->from = tween->Target()->get_localPosition();
    tween->to = position;
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenPosition, from, kFieldPublic),
    COVANE_FIELD(TweenPosition, to, kFieldPublic),
    COVANE_FIELD(TweenPosition, cachedTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenPosition::Construct, kMethodPublic),
    COVANE_METHOD(TweenPosition, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenPosition, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenPositionClass, With(Game::DeclareGameClass("TweenPosition", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenPosition)), kFields, kMethods))
}
