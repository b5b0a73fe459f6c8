#include "Runtime/Shaders/TimeShaderParams.h"

#include <cmath>

namespace
{
TimeShaderParams s_Params = {};

float SafeInverse(float value)
{
    return value != 0.0f ? 1.0f / value : 0.0f;
}
}

void UpdateTimeShaderParams(float time, float deltaTime, float smoothDeltaTime)
{
    s_Params.time = Vector4f(time / 20.0f, time, time * 2.0f, time * 3.0f);
    s_Params.sinTime = Vector4f(std::sin(time / 8.0f), std::sin(time / 4.0f), std::sin(time / 2.0f), std::sin(time));
    s_Params.cosTime = Vector4f(std::cos(time / 8.0f), std::cos(time / 4.0f), std::cos(time / 2.0f), std::cos(time));
    s_Params.deltaTime = Vector4f(deltaTime, SafeInverse(deltaTime), smoothDeltaTime, SafeInverse(smoothDeltaTime));
}

const TimeShaderParams& GetTimeShaderParams()
{
    return s_Params;
}
