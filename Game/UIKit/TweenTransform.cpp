/*
 * Moves, turns and scales an object towards the pose of another transform, which is read again at
 * each sample, so a moving target is followed. Without a start transform, the first sample stores
 * the object's own pose and later ones blend from that.
 */
#include "Game/UIKit/TweenTransform.h"

using KemraEngine::Quaternion;
using KemraEngine::Transform;
using KemraEngine::Vector3;

void TweenTransform::ApplyFactor(float at, bool finished)
{
    if (!to)
        return;
    // An empty cachedTransform marks the first sample. The pose must be stored here, before the
    // writes below change it, and it stays as stored while cachedTransform is set.
    if (!cachedTransform)
    {
        Transform* own = OwnTransform(cachedTransform);
        startPosition = own->get_position();
        startRotation = own->get_rotation();
        startScale = own->get_localScale();
    }
    Transform* own = cachedTransform.Get();
    const bool hasFrom = static_cast<bool>(from);
    const Vector3 fromPosition = hasFrom ? from->get_position() : startPosition;
    const Quaternion fromRotation = hasFrom ? from->get_rotation() : startRotation;
    const Vector3 fromScale = hasFrom ? from->get_localScale() : startScale;
    own->set_position(Blend(fromPosition, to->get_position(), at));
    own->set_localScale(Blend(fromScale, to->get_localScale(), at));
    own->set_rotation(Quaternion::Slerp(fromRotation, to->get_rotation(), at));
    // The parent changes only on the sample flagged as finished and after the pose is written, so
    // the local scale above is still set under the old parent.
    if (parentWhenFinished && finished)
        own->set_parent(to.Get());
}

TweenTransform* TweenTransform::BeginBetween(KemraEngine::GameObject* target, float seconds, Transform* start,
    Transform* end)
{
    // A null start is allowed and selects the stored pose in ApplyFactor. Both references are set
    // before JumpIfInstant, since a sample without a target does nothing.
    TweenTransform* tween = Prepare<TweenTransform>(target, seconds);
    tween->from = start;
    tween->to = end;
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenTransform, from, kFieldPublic),
    COVANE_FIELD(TweenTransform, to, kFieldPublic),
    COVANE_FIELD(TweenTransform, parentWhenFinished, kFieldPublic),
    COVANE_FIELD(TweenTransform, cachedTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenTransform, startPosition, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenTransform, startRotation, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TweenTransform, startScale, kFieldPrivate | kFieldNotSerialized),
};
// Two entries carry the script name Begin; BeginBetween is the C++ name of the one that also takes
// a start.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenTransform::Construct, kMethodPublic),
    COVANE_METHOD(TweenTransform, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenTransform, Begin, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("Begin", &TweenTransform::BeginBetween, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenTransformClass, With(Game::DeclareGameClass("TweenTransform", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenTransform)), kFields, kMethods))
}
