/*
 * Reads four engine clocks, each through its own static slot, so a name is looked up on the first
 * read and the cached function is used afterwards. A failed lookup raises from the read and caches
 * nothing.
 */
#include "Game/GameTime.h"

#include "Game/GameNative.h"

namespace Game
{
namespace
{
NativeSlot<float()> s_Time;
NativeSlot<float()> s_DeltaTime;
NativeSlot<float()> s_SmoothDeltaTime;
NativeSlot<float()> s_Realtime;
}

float GameTime::GetTime()
{
    return s_Time.Get("KemraEngine.Time::get_time")();
}

float GameTime::GetDeltaTime()
{
    return s_DeltaTime.Get("KemraEngine.Time::get_deltaTime")();
}

float GameTime::GetSmoothDeltaTime()
{
    return s_SmoothDeltaTime.Get("KemraEngine.Time::get_smoothDeltaTime")();
}

float GameTime::GetRealtimeSinceStartup()
{
    return s_Realtime.Get("KemraEngine.Time::get_realtimeSinceStartup")();
}

void GameTime::ResetForTests()
{
    s_Time.Reset();
    s_DeltaTime.Reset();
    s_SmoothDeltaTime.Reset();
    s_Realtime.Reset();
}
}
