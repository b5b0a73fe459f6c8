/*
 * Blends the field of view of the camera on the same object between two values. Target supplies
 * the camera for both Begin, which reads the start value, and ApplyFactor, which writes each step.
 */
#include "Game/UIKit/TweenFieldOfView.h"

#include "Game/ScriptCalls.h"

KemraEngine::Camera* TweenFieldOfView::Target()
{
    // Looked up on first use and again if the cached camera is gone; an object without a camera
    // raises instead of being skipped.
    if (!cachedCamera)
        cachedCamera = GetComponent<KemraEngine::Camera>();
    if (!cachedCamera)
        Game::RaiseNullReference();
    return cachedCamera.Get();
}

void TweenFieldOfView::ApplyFactor(float at, bool)
{
    // From 60 to 40, a factor of 0.25 gives 55.
    Target()->set_fieldOfView(from * (1.0f - at) + to * at);
}

TweenFieldOfView* TweenFieldOfView::Begin(KemraEngine::GameObject* target, float seconds, float fieldOfView)
{
    TweenFieldOfView* tween = Prepare<TweenFieldOfView>(target, seconds);
    tween->from = tween->Target()->get_fieldOfView();
    tween->to = fieldOfView;
    // Comes after both ends are set, since an instant tween needs them.
    tween->JumpIfInstant();
    return tween;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(TweenFieldOfView, from, kFieldPublic),
    COVANE_FIELD(TweenFieldOfView, to, kFieldPublic),
    COVANE_FIELD(TweenFieldOfView, cachedCamera, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TweenFieldOfView::Construct, kMethodPublic),
    COVANE_METHOD(TweenFieldOfView, ApplyFactor, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(TweenFieldOfView, Begin, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(TweenFieldOfViewClass, With(Game::DeclareGameClass("TweenFieldOfView", "UITweener",
    kTypePublic | kTypeSerializable, sizeof(TweenFieldOfView)), kFields, kMethods))
}
