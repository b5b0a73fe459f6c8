/*
 * Drives a factor between 0 and 1 over real time and hands its eased value to the subclass. Each
 * Update adds speed times elapsed time, applies the loop, ping-pong or once rule at the ends, and
 * calls Sample, which eases the factor and calls the virtual ApplyFactor. The sign of
 * amountPerSecond is the direction of play, so Play, Toggle and Reset all work through it.
 * PrepareOfType sets up a tween on an object from code, reusing one that is there.
 */
#include "Game/UIKit/UITweener.h"

#include <cmath>

#include "Game/GameTime.h"
#include "Game/ScriptCalls.h"

namespace
{
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

}

// Four parabolas joined where each reaches 1, at about 4/11, 8/11 and 10/11. The curve climbs to
// 1, dips to 0.75, 0.9375 and 0.984375 in turn, and ends at 1.
float UITweener::BounceCurve(float x)
{
    if (x < 0.363636f)
        return 7.5625f * x * x;
    if (x < 0.727272f)
        return 7.5625f * (x - 0.545454f) * (x - 0.545454f) + 0.75f;
    if (x < 0.90909f)
        return 7.5625f * (x - 0.818181f) * (x - 0.818181f) + 0.9375f;
    return 7.5625f * (x - 0.9545454f) * (x - 0.9545454f) + 0.984375f;
}

namespace
{
const covane::Method* ApplyFactorMethod()
{
    // Looked up by name and parameter count, which must match the entry in the method table below.
    // The virtual call then reaches the subclass's own version.
    static const covane::Method* method = Game::FindScriptMethod("UITweener", "ApplyFactor", 2);
    return method;
}

const covane::Method* InitMethod()
{
    static const covane::Method* method = Game::FindScriptMethod("UITweener", "Init", 0);
    return method;
}
}

void UITweener::Construct()
{
    duration = 1.0f;
    amountPerSecond = 1.0f;
}

void UITweener::Start()
{
    startTime = Game::GameTime::GetRealtimeSinceStartup() + delay;
    Update();
}

void UITweener::Update()
{
    if (paused)
        return;
    // Ticks before the delay is tested, so the time of a waiting frame is dropped and not added to
    // the factor later.
    const float delta = TickRealTime();
    if (previousTime < startTime)
        return;
    factor += GetAmountPerSecond() * delta;
    if (style == kLoop)
    {
        // Both ends wrap, so that a loop played in reverse keeps looping.
        if (factor > 1.0f || factor < 0.0f)
            factor -= std::floor(factor);
    }
    else if (style == kPingPong)
    {
        if (factor > 1.0f)
        {
            // Reflects the overshoot and turns round: 1.25 becomes 0.75, now running backwards.
            // Taking the floor keeps the result in range even after a frame longer than the whole
            // tween.
            factor = 1.0f - (factor - std::floor(factor));
            amountPerSecond = -amountPerSecond;
        }
        else if (factor < 0.0f)
        {
            factor = -factor;
            factor -= std::floor(factor);
            amountPerSecond = -amountPerSecond;
        }
    }
    if (style == kOnce && (factor > 1.0f || factor < 0.0f))
    {
        factor = std::fmin(std::fmax(factor, 0.0f), 1.0f);
        // The final value is applied before the message goes out, so the receiver finds the tween
        // at its end.
        Sample(factor, true);
        if (covane::StringLength(finishMessage) == 0)
        {
            set_enabled(false);
            return;
        }
        if (finishReceiver)
            finishReceiver->SendMessage(finishMessage, this, KemraEngine::SendMessageOptions::ReceiverOptional);
        // A receiver that replayed or reversed the tween keeps it running.
        if ((factor == 1.0f && amountPerSecond > 0.0f) || (factor == 0.0f && amountPerSecond < 0.0f))
            set_enabled(false);
        return;
    }
    Sample(factor, false);
}

float UITweener::GetAmountPerSecond()
{
    if (duration != cachedDuration)
    {
        cachedDuration = duration;
        // Half a second gives 2 per second; a duration of 0 gives 1000, which crosses the range in
        // about a millisecond. The new amount is positive, so Play sets the sign after this call.
        amountPerSecond = duration > 0.0f ? std::fabs(1.0f / duration) : 1000.0f;
    }
    return amountPerSecond;
}

void UITweener::Play(bool forward)
{
    const float speed = std::fabs(GetAmountPerSecond());
    amountPerSecond = forward ? speed : -speed;
    set_enabled(true);
}

void UITweener::Toggle()
{
    // Away from the start the direction flips; at the start only forward makes sense. A tween
    // resting at 1 therefore plays back.
    if (factor > 0.0f)
        amountPerSecond = -GetAmountPerSecond();
    else
        amountPerSecond = std::fabs(GetAmountPerSecond());
    set_enabled(true);
}

void UITweener::Reset()
{
    // Goes to the end that the current direction starts from. The value is not applied and the
    // component is not enabled here.
    factor = amountPerSecond < 0.0f ? 1.0f : 0.0f;
    paused = false;
}

float UITweener::Ease(int32_t curve, bool squared, float v)
{
    // The curves below rely on an input from 0 to 1, and each maps 0 to 0 and 1 to 1.
    v = std::fmin(std::fmax(v, 0.0f), 1.0f);
    switch (curve)
    {
    case kEaseIn:
    {
        // Starts slowly: 0.5 gives about 0.29, or 0.09 when squared.
        const float value = 1.0f - std::sin(kHalfPi * (1.0f - v));
        return squared ? value * value : value;
    }
    case kEaseOut:
    {
        const float value = std::sin(kHalfPi * v);
        // Squares the distance left to 1, not the value, so the curve slows even more at its end:
        // 0.5 gives 0.71, or 0.91 when squared.
        return squared ? 1.0f - (1.0f - value) * (1.0f - value) : value;
    }
    case kEaseInOut:
    {
        const float value = v - std::sin(kTwoPi * v) / kTwoPi;
        if (!squared)
            return value;
        // Recentres the value to -1 to 1, so that both halves are sharpened alike around the
        // middle. An input of 0.25 gives 0.091, or about 0.017 when squared.
        const float w = 2.0f * value - 1.0f;
        const float sign = w < 0.0f ? -1.0f : 1.0f;
        const float rest = 1.0f - std::fabs(w);
        return sign * (1.0f - rest * rest) * 0.5f + 0.5f;
    }
    case kBounceIn:
        // The bounces come at the end of the tween here; the next case mirrors the curve and has
        // them at the start.
        return BounceCurve(v);
    case kBounceOut:
        return 1.0f - BounceCurve(1.0f - v);
    default:
        return v;
    }
}

// The weight is not clamped, so a value outside 0 to 1 runs past the end points.
KemraEngine::Vector3 UITweener::Blend(KemraEngine::Vector3 from, KemraEngine::Vector3 to, float at)
{
    const float rest = 1.0f - at;
    return KemraEngine::Vector3(from.x * rest + to.x * at, from.y * rest + to.y * at, from.z * rest + to.z * at);
}

KemraEngine::Transform* UITweener::OwnTransform(KemraEngine::Ref<KemraEngine::Transform>& cache)
{
    if (!cache)
        cache = static_cast<KemraEngine::Transform*>(get_transform());
    return cache.Get();
}

void UITweener::Sample(float at, bool finished)
{
    float value = Ease(easing, squaredCurve, at);
    // The arguments go by address, in the order of ApplyFactor's two parameters.
    void* args[] = {&value, &finished};
    Game::CallVirtual(this, ApplyFactorMethod(), args);
}

UITweener* UITweener::PrepareOfType(KemraEngine::GameObject* target, covane::TypeObject* type, float seconds)
{
    if (!Game::IsLive(target))
        Game::RaiseNullReference();
    // The type must derive from UITweener, as the cast is not checked. A component already there
    // is restarted without Init, and settings not assigned below, such as easing and delay, keep
    // their values.
    auto* tween = static_cast<UITweener*>(target->GetComponent(type));
    if (!Game::IsLive(tween))
    {
        tween = static_cast<UITweener*>(target->AddComponent(type));
        Game::CallVirtual(tween, InitMethod(), nullptr);
    }
    tween->duration = seconds;
    tween->factor = 0.0f;
    tween->style = kOnce;
    // The restarted tween measures from now, enabled or not before.
    tween->OnEnable();
    tween->set_enabled(true);
    return tween;
}

void UITweener::JumpIfInstant()
{
    if (duration > 0.0f)
        return;
    // Applies the end value at once and stops; factor stays as it was and no finish message is
    // sent.
    Sample(1.0f, true);
    set_enabled(false);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UITweener, easing, kFieldPublic),
    COVANE_FIELD(UITweener, style, kFieldPublic),
    COVANE_FIELD(UITweener, delay, kFieldPublic),
    COVANE_FIELD(UITweener, duration, kFieldPublic),
    COVANE_FIELD(UITweener, squaredCurve, kFieldPublic),
    COVANE_FIELD(UITweener, group, kFieldPublic),
    COVANE_FIELD(UITweener, finishReceiver, kFieldPublic),
    COVANE_FIELD(UITweener, finishMessage, kFieldPublic),
    COVANE_FIELD(UITweener, startTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITweener, cachedDuration, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITweener, amountPerSecond, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UITweener, factor, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UITweener, paused, kFieldPrivate | kFieldNotSerialized),
};
// Play is registered twice, as script overloads with and without the direction.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UITweener, ApplyFactor, kVirtual),
    COVANE_METHOD(UITweener, Init, kVirtual),
    COVANE_METHOD_NAMED(".ctor", &UITweener::Construct, kMethodPublic),
    COVANE_METHOD(UITweener, Start, kMethodPrivate),
    COVANE_METHOD(UITweener, Update, kMethodPrivate),
    COVANE_METHOD(UITweener, GetAmountPerSecond, kMethodPublic),
    COVANE_METHOD(UITweener, Play, kMethodPublic),
    COVANE_METHOD_NAMED("Play", &UITweener::PlayForward, kMethodPublic),
    COVANE_METHOD(UITweener, Reset, kMethodPublic),
    COVANE_METHOD(UITweener, Toggle, kMethodPublic),
    COVANE_METHOD(UITweener, Pause, kMethodPublic),
    COVANE_METHOD(UITweener, Resume, kMethodPublic),
    COVANE_METHOD(UITweener, GetFactor, kMethodPublic),
    COVANE_METHOD(UITweener, GetDirection, kMethodPublic),
    COVANE_METHOD(UITweener, Sample, kMethodPublic),
    COVANE_METHOD(UITweener, SetActiveFlag, kMethodPublic),
    COVANE_METHOD(UITweener, ClearActiveFlag, kMethodPublic),
};
KEMRA_GAME_CLASS(UITweenerClass, With(Game::DeclareGameClass("UITweener", "IgnoreTimeScale",
    kTypePublic | kTypeAbstract | kTypeSerializable, sizeof(UITweener)), kFields, kMethods))
}
