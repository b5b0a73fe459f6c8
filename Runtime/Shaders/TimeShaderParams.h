#pragma once

#include "Runtime/Core/Math/Vector4.h"

// The built-in time values every shader may read, kept here until the
// shader system hands them to programs.
struct TimeShaderParams
{
    Vector4f time;           // t / 20, t, 2t, 3t
    Vector4f sinTime;        // sin(t / 8), sin(t / 4), sin(t / 2), sin(t)
    Vector4f cosTime;        // the same with cos
    Vector4f deltaTime;      // dt, 1 / dt, smooth dt, 1 / smooth dt (0 for a zero step)
};

// Sets the values for time `time` (seconds) and the given steps.
void UpdateTimeShaderParams(float time, float deltaTime = 0.0f, float smoothDeltaTime = 0.0f);
const TimeShaderParams& GetTimeShaderParams();
