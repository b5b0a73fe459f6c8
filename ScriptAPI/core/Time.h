#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Time: the engine's clocks, through their internal calls. The
// game-time values are the same throughout a frame.
namespace KemraEngine
{
struct Time : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Time";

    // Scaled game time of the frame (held as a double, answered as float).
    static float get_time();
    static float get_timeSinceLevelLoad();
    // Scaled seconds of the last frame; 0 while the time scale is 0.
    static float get_deltaTime();
    static float get_smoothDeltaTime();
    // The largest step a frame takes; setting stores at least the fixed step.
    static float get_maximumDeltaTime();
    static void set_maximumDeltaTime(float value);
    static float get_timeScale();
    // Unscaled seconds of the monotonic clock since start-up.
    static float get_realtimeSinceStartup();
};
}
