#pragma once

// The engine's clocks as the game reads them: KemraEngine.Time's members by
// their registered names, through native slots (GameNative.h).
namespace Game
{
struct GameTime
{
    // Game time of this frame, in seconds.
    static float GetTime();
    // This frame's delta time, in seconds of game time.
    static float GetDeltaTime();
    // The smoothed frame time.
    static float GetSmoothDeltaTime();
    // Real seconds since the player started.
    static float GetRealtimeSinceStartup();
    // Tests register their own clocks: the next reads resolve again.
    static void ResetForTests();
};
}
