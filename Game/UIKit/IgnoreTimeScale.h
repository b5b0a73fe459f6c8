#pragma once

#include "Game/GameAssembly.h"

// The base of the kit's components that move on real time, so that menus
// keep moving while the game's time scale is 0 or slowed: its own clock
// hands out one real-time delta per frame in whole milliseconds, carrying
// the remainder to the next frame. A subclass calls TickRealTime once per
// frame from its own Update (or LateUpdate) before it uses the delta.
struct IgnoreTimeScale : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "IgnoreTimeScale";

    // Real time at the previous tick, in seconds since start-up.
    float previousTime;
    // This frame's delta in whole milliseconds, in seconds.
    float realDelta;
    // Time not yet handed out; may be slightly negative.
    float carry;
    bool clockStarted;

    // Restarts the clock: the next tick measures from now.
    void OnEnable();
    // Advances the clock and answers this frame's delta. A clock that went
    // back adds nothing; there is no upper limit, so a stall (or ticks that
    // were skipped) is handed out whole.
    float TickRealTime();
    float GetRealDelta() { return realDelta; }
};
