/*
 * Moves an object's local position between two points. Begin goes from where the object stands to
 * a given place, while BeginFromOffset goes the other way, from a shifted place back to where it
 * stands.
 */
#include "Game/UIKit/TweenPosition.h"

void TweenPosition::ApplyFactor(float at, bool)
{
    Target()->set_localPosition(Blend(from, to, at));
}

TweenPosition* TweenPosition::Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Vector3 position)
{
    TweenPosition* tween = Prepare<TweenPosition>(target, seconds);
    // Read after Prepare, which supplies the tween, so the motion starts from the present position
    // without a jump.
    tween->from = tween->Target()->get_localPosition();
    tween->to = position;
    tween->JumpIfInstant();
    return tween;
}

// At (0, 0, 0) with an offset of (0, 100, 0), the object jumps to (0, 100, 0) and travels back to
// (0, 0, 0).
TweenPosition* TweenPosition::BeginFromOffset(KemraEngine::GameObject* target, float seconds,
    KemraEngine::Vector3 offset)
{
    TweenPosition* tween = Prepare<TweenPosition>(target, seconds);
    // A tween placed in the scene has no offset transform until now, and
    // the start is a local position: it is written as one.
    KemraEngine::Transform* transform = tween->OwnTransform(tween->offsetTransform);
    const KemraEngine::Vector3 current = transform->get_localPosition();
    tween->from = current + offset;
    tween->to = current;
    // Written at once, so the object does not show at its end position before the first step.
    transform->set_localPosition(tween->from);
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenPosition, from, kFieldPublic),
    COVANE_FIELD(TweenPosition, to, kFieldPublic),
    COVANE_FIELD(TweenPosition, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenPosition, offsetTransform, kFieldPrivate | kFieldNotSerialized),
};
// Init and Awake are registered here although their bodies are not in this source; Init is
// virtual, like ApplyFactor.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenPosition::Construct, kMethodPublic),
    COVANE_METHOD(TweenPosition, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenPosition, Init, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenPosition, Awake, kMethodPrivate),
    COVANE_METHOD(TweenPosition, Begin, kMethodPublic | kMethodStatic),
    COVANE_METHOD(TweenPosition, BeginFromOffset, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenPositionClass, With(Game::DeclareGameClass("TweenPosition", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenPosition)), kFields, kMethods))
}
