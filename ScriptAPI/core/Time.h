#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Time: the engine's clocks, through their internal calls.
namespace KemraEngine
{
struct Time : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Time";

    // Scaled seconds of the last frame; 0 while the time scale is 0.
    static float get_deltaTime();
    static float get_smoothDeltaTime();
    // Scaled game time, the same throughout a frame.
    static float get_time();
    static float get_timeScale();
    static float get_timeSinceLevelLoad();
    // Unscaled seconds since start-up, untouched by the time scale and pauses.
    static float get_realtimeSinceStartup();
};
}
