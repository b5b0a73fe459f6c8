/*
 * Turns an object between two orientations held as Euler angles in degrees. Begin takes the
 * current local rotation as the start and the wanted one as the end, and ApplyFactor writes the
 * orientation in between at each sample.
 */
#include "Game/UIKit/TweenRotation.h"

void TweenRotation::ApplyFactor(float at, bool)
{
    // The angles are turned into quaternions before blending, so whole turns are lost: 0 and 360
    // about one axis describe the same orientation at both ends.
    Target()->set_localRotation(
        KemraEngine::Quaternion::Slerp(KemraEngine::Quaternion::Euler(from), KemraEngine::Quaternion::Euler(to), at));
}

TweenRotation* TweenRotation::Begin(KemraEngine::GameObject* target, float seconds, KemraEngine::Quaternion rotation)
{
    TweenRotation* tween = Prepare<TweenRotation>(target, seconds);
    tween->from = tween->Target()->get_localRotation().get_eulerAngles();
    tween->to = rotation.get_eulerAngles();
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenRotation, from, kFieldPublic),
    COVANE_FIELD(TweenRotation, to, kFieldPublic),
    COVANE_FIELD(TweenRotation, cachedTransform, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenRotation::Construct, kMethodPublic),
    COVANE_METHOD(TweenRotation, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenRotation, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenRotationClass, With(Game::DeclareGameClass("TweenRotation", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenRotation)), kFields, kMethods))
}
