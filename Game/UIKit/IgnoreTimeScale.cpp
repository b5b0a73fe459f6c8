/*
 * Measures frame time on the real-time clock and hands it out rounded to milliseconds. OnEnable
 * restarts the measurement but leaves carry as it was, and a tick that comes before any enable
 * only starts the clock and answers 0.
 */
#include "Game/UIKit/IgnoreTimeScale.h"

#include "Game/GameTime.h"
#include "ScriptAPI/math/Mathf.h"

void IgnoreTimeScale::OnEnable()
{
    clockStarted = true;
    realDelta = 0.0f;
    previousTime = Game::GameTime::GetRealtimeSinceStartup();
}

float IgnoreTimeScale::TickRealTime()
{
    const float now = Game::GameTime::GetRealtimeSinceStartup();
    if (!clockStarted)
    {
        clockStarted = true;
        previousTime = now;
        realDelta = 0.0f;
        return 0.0f;
    }
    carry += KemraEngine::Mathf::Max(0.0f, now - previousTime);
    // Rounds to the nearest millisecond, so the remainder can take either sign: 0.0166 s hands out
    // 0.017 and leaves carry at -0.0004, which the next tick makes up for.
    realDelta = KemraEngine::Mathf::Round(carry * 1000.0f) * 0.001f;
    carry -= realDelta;
    previousTime = now;
    return realDelta;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(IgnoreTimeScale, previousTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(IgnoreTimeScale, realDelta, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(IgnoreTimeScale, carry, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(IgnoreTimeScale, clockStarted, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(IgnoreTimeScale, OnEnable, kMethodPrivate),
    COVANE_METHOD(IgnoreTimeScale, TickRealTime, kMethodPublic),
    COVANE_METHOD(IgnoreTimeScale, GetRealDelta, kMethodPublic),
};
KEMRA_GAME_CLASS(IgnoreTimeScaleClass, With(Game::DeclareGameClass("IgnoreTimeScale", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(IgnoreTimeScale)), kFields, kMethods))
}
