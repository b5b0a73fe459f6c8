/*
 * Runs one timed animation on its own transform and a child widget. Init finds the widget; each
 * reuse then goes Reset, the caller's settings, Play, and Update drives StepBy until Hide ends the
 * run. A step counts down to switch-off, waits out the delay, or moves. The own transform carries
 * position, spin and scale, the widget the colour and the parked offset.
 */
#include "Game/Screens/TransformAnimator.h"

#include <algorithm>

#include "Game/Gameplay/FrameTime.h"
#include "Game/ScriptCalls.h"

void TransformAnimator::SetWidgetEnabled(bool enabled)
{
    if (widget)
        widget->set_enabled(enabled);
}

void TransformAnimator::Init()
{
    UIWidget* found = GetComponentInChildren<UIWidget>(false);
    if (!Game::IsLive(found))
        found = GetComponentInChildren<UIWidget>(true);
    widget = found;
    // Hide also arms the countdown; it is cleared below because the widget is switched off here at
    // once.
    Hide();
    SetWidgetEnabled(false);
    hideCountdown = 0;
    baseDepth = widget ? widget->GetDepth() : 0;
}

// velocity, duration and fadeMode are not touched, so they hold the last run's values until the
// caller sets them.
void TransformAnimator::Reset()
{
    if (widget)
    {
        widget->set_enabled(true);
        widget->SetColor(KemraEngine::Color::get_white());
    }
    set_enabled(true);
    KemraEngine::Transform* own = Own();
    own->set_localEulerAngles(KemraEngine::Vector3::get_zero());
    own->set_localScale(KemraEngine::Vector3::get_one());
    elapsed = 0.0f;
    delay = 0.0f;
    gravityOn = false;
    spin = 0.0f;
    targetScale = KemraEngine::Vector3::get_one();
    hideCountdown = 0;
    gravity = kDefaultGravity;
}

// Takes the current alpha and scale as starting values, so colour, scale and delay have to be set
// first. With a delay the widget stays off until StepBy has counted it down.
void TransformAnimator::Play()
{
    if (widget)
    {
        widget->GetCachedTransform()->set_localPosition(KemraEngine::Vector3::get_zero());
        startAlpha = widget->GetColor().a;
        widget->set_enabled(delay <= 0.0f);
    }
    startScale = Own()->get_localScale();
}

void TransformAnimator::Hide()
{
    if (widget)
        widget->GetCachedTransform()->set_localPosition(KemraEngine::Vector3(0.0f, kParkedHeight, 0.0f));
    hideCountdown = kHideFrames;
}

void TransformAnimator::Step()
{
    StepBy(FrameTime::Delta(true));
}

void TransformAnimator::StepBy(float dt)
{
    // Hide sets 2: the next step leaves 1 and returns, the one after reaches 0 and switches both
    // off.
    if (hideCountdown >= 1)
    {
        --hideCountdown;
        if (hideCountdown > 0)
            return;
        SetWidgetEnabled(false);
        set_enabled(false);
        hideCountdown = 0;
        return;
    }
    if (delay > 0.0f)
    {
        // The step that uses up the delay only shows the widget; motion starts on the next one.
        // With delay 0.05 and steps of 0.02 that is the third step.
        delay -= dt;
        if (delay > 0.0f)
            return;
        SetWidgetEnabled(true);
        return;
    }
    elapsed = std::min(elapsed + dt, duration);
    // A zero duration ends at once.
    const float t = duration > 0.0f ? elapsed / duration : 1.0f;
    if (fadeMode != 0 && widget)
    {
        const float end = fadeMode == 1 ? 1.0f : 0.0f;
        widget->SetColor(Game::MakeColor(1.0f, 1.0f, 1.0f, startAlpha + (end - startAlpha) * t));
    }
    // The last step still writes the end alpha, but parks before moving or scaling.
    if (elapsed >= duration)
    {
        Hide();
        return;
    }
    // Taken before gravity changes the velocity: at y speed 300, gravity 1500 and dt 0.02 the
    // sprite moves 6, and the next step starts from 270.
    const KemraEngine::Vector3 displacement = KemraEngine::Vector3::op_Multiply(velocity, dt);
    if (gravityOn)
        velocity.y -= gravity * dt;
    KemraEngine::Transform* own = Own();
    own->set_localPosition(KemraEngine::Vector3::op_Addition(own->get_localPosition(), displacement));
    const float z = own->get_localEulerAngles().z;
    own->set_localEulerAngles(KemraEngine::Vector3(0.0f, 0.0f, z + spin * dt));
    // Interpolated from the fixed startScale, not the current scale, so steps do not compound: 1
    // towards 2 at t 0.5 gives 1.5.
    own->set_localScale(KemraEngine::Vector3::op_Addition(startScale,
        KemraEngine::Vector3::op_Multiply(KemraEngine::Vector3::op_Subtraction(targetScale, startScale), t)));
}

namespace
{
using namespace covane;

// The fields marked not serialized are run state, filled by Init, Reset, Play and the steps.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(TransformAnimator, widget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TransformAnimator, velocity, kFieldPublic),
    COVANE_FIELD(TransformAnimator, targetScale, kFieldPublic),
    COVANE_FIELD(TransformAnimator, gravityOn, kFieldPublic),
    COVANE_FIELD(TransformAnimator, duration, kFieldPublic),
    COVANE_FIELD(TransformAnimator, spin, kFieldPublic),
    COVANE_FIELD(TransformAnimator, fadeMode, kFieldPublic),
    COVANE_FIELD(TransformAnimator, delay, kFieldPublic),
    COVANE_FIELD(TransformAnimator, hideCountdown, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TransformAnimator, gravity, kFieldPublic),
    COVANE_FIELD(TransformAnimator, elapsed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TransformAnimator, startScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TransformAnimator, startAlpha, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(TransformAnimator, baseDepth, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(TransformAnimator, Init, kMethodPublic),
    COVANE_METHOD(TransformAnimator, Reset, kMethodPublic),
    COVANE_METHOD(TransformAnimator, Play, kMethodPublic),
    COVANE_METHOD(TransformAnimator, Hide, kMethodPublic),
    COVANE_METHOD(TransformAnimator, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(TransformAnimatorClass, With(Game::DeclareGameClass("TransformAnimator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(TransformAnimator)), kFields, kMethods))
}
