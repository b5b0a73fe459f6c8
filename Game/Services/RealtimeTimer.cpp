/*
 * Answers whether an interval of real time has passed since a start time, and begins the next
 * interval when it has.
 */
#include "Game/Services/RealtimeTimer.h"

#include "Game/GameTime.h"

// Leaves startTime alone; call Restart to count from now.
void RealtimeTimer::Construct(float periodSeconds)
{
    interval = periodSeconds;
    minimumStep = kMinimumStep;
}

void RealtimeTimer::Restart()
{
    startTime = Game::GameTime::GetRealtimeSinceStartup();
}

bool RealtimeTimer::Elapsed()
{
    const float now = Game::GameTime::GetRealtimeSinceStartup();
    const float elapsed = now - startTime;
    // This floor also holds for an interval of 0, which would otherwise answer true on every call.
    if (elapsed < minimumStep)
        return false;
    if (elapsed < interval)
        return false;
    // Restarts from now, not from the missed due time: with an interval of 1 s, a check at 1.4 s
    // makes the next one due at 2.4 s, so late checks cause no burst.
    startTime = now;
    return true;
}

RealtimeTimer* RealtimeTimer::New(float periodSeconds)
{
    // Looked up once and kept for all later timers.
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    RealtimeTimer* timer = static_cast<RealtimeTimer*>(covane::NewObject(klass));
    timer->Construct(periodSeconds);
    return timer;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(RealtimeTimer, interval, kFieldPublic),
    COVANE_FIELD(RealtimeTimer, minimumStep, kFieldPublic),
    COVANE_FIELD(RealtimeTimer, startTime, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RealtimeTimer::Construct, kMethodPublic),
    COVANE_METHOD(RealtimeTimer, Restart, kMethodPublic),
    COVANE_METHOD(RealtimeTimer, Elapsed, kMethodPublic),
};
KEMRA_GAME_CLASS(RealtimeTimerClass, With(Game::DeclareGameClass("RealtimeTimer", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(RealtimeTimer)), kFields, kMethods))
}
