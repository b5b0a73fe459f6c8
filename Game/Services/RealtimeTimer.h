#pragma once

#include "Game/GameAssembly.h"

// An interval timer on real time, to throttle periodic work: true once per
// interval from its last restart, which a true answer also is.
struct RealtimeTimer : covane::Object
{
    static constexpr const char* kScriptTypeName = "RealtimeTimer";
    static constexpr float kMinimumStep = 0.001f;

    float interval;
    // Elapsed times below it never count (a clock that went back included).
    float minimumStep;
    float startTime;

    void Construct(float periodSeconds);
    void Restart();
    bool Elapsed();
    // new RealtimeTimer(periodSeconds) in C++ script code.
    static RealtimeTimer* New(float periodSeconds);
};
