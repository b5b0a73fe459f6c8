/*
 * Turns the engine's smoothed frame time into the delta the game moves by, under two static
 * settings shared by all callers.
 */
#include "Game/Gameplay/FrameTime.h"

#include "Game/GameTime.h"

bool FrameTime::frozen = false;
float FrameTime::timeScale = 1.0f;

float FrameTime::Delta(bool scaled)
{
    const float delta = Game::GameTime::GetSmoothDeltaTime();
    if (!scaled)
        return delta;
    // With a delta of 0.02 and timeScale 0.5 this gives 0.01; the unscaled path above ignores both
    // settings.
    return frozen ? 0.0f : delta * timeScale;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(FrameTime, frozen, kFieldPublic),
    COVANE_STATIC_FIELD(FrameTime, timeScale, kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(FrameTime, Delta, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(FrameTimeClass, With(Game::DeclareGameClass("FrameTime", "System.Object",
    kTypePublic | kTypeSealed, sizeof(FrameTime)), kFields, kMethods))
}
