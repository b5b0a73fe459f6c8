#include "Game/Gameplay/CountdownTimer.h"

#include <cmath>

CountdownTimer* CountdownTimer::Create(float seconds)
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* made = static_cast<CountdownTimer*>(covane::NewObject(klass));
    made->Construct(seconds);
    return made;
}

void CountdownTimer::Tick(float delta)
{
    previous = remaining;
    remaining = std::fmax(remaining - delta, 0.0f);
}

namespace
{
using namespace covane;

constexpr FieldDef kTimerFields[] = {
    COVANE_FIELD(CountdownTimer, total, kFieldPublic),
    COVANE_FIELD(CountdownTimer, remaining, kFieldPublic),
    COVANE_FIELD(CountdownTimer, previous, kFieldPublic),
};
constexpr MethodDef kTimerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CountdownTimer::Construct, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Tick, kMethodPublic),
    COVANE_METHOD(CountdownTimer, IsDone, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Set, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Restart, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Clear, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Remaining, kMethodPublic),
    COVANE_METHOD(CountdownTimer, Fraction, kMethodPublic),
    COVANE_METHOD(CountdownTimer, PassedDuringLastTick, kMethodPublic),
};
KEMRA_GAME_CLASS(CountdownTimerClass, With(Game::DeclareGameClass("CountdownTimer", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(CountdownTimer)), kTimerFields, kTimerMethods))
}
