#pragma once

// The platform side's part of the player's frame, start-up and shutdown: its
// queues of events, web requests, plug-in messages and game-service results,
// the present that hands the frame statistics to the shell, the hardware
// report and the input state. The platform side stands above the player; it
// installs these from its engine entries, before the first frame.
//
// A null member skips its step, except `presentFrame`: without it the frame
// is presented through the device alone and nothing reaches the shell.
//
// Thread safety: installed on the main thread before the first frame; the
// player calls every member on the main thread.
class ScreenManager;

struct PlayerPlatformHooks
{
    // The frame's steps, in the order of the frame.
    // After the screen and input update, before loading: the live web requests.
    void (*updateWebRequests)();
    // After the start-of-frame delayed calls, before the main-thread
    // callbacks: the application events queued since the last frame.
    void (*dispatchEvents)();
    // After the renderers' update, before the additional update list: the
    // messages native plug-ins queued.
    void (*deliverPluginMessages)();
    // Presents the device's frame and reads the frame statistics
    // (GetFrameStats), which the player zeroes right after.
    void (*presentFrame)();
    // After the memory maintenance at the end of the frame: one pending
    // game-service result.
    void (*dispatchServiceResult)();
    // When a scene replaces the loaded ones: the on-screen keyboard goes away.
    void (*hideKeyboard)();

    // Start-up and shutdown.
    // Makes the platform's screen manager (under the Manager label); null
    // keeps the headless screen.
    ScreenManager* (*createScreenManager)();
    // In the graphics start-up, after the device check and before all the
    // global managers load: the hardware report from the loaded settings.
    void (*reportHardware)();
    // At shutdown, after scripting's clean-up: the platform input state.
    void (*resetInput)();
    // At shutdown, last: the hardware report's pending requests.
    void (*releaseHardwareReport)();
};

// Copies `hooks`; null puts the defaults back.
void SetPlayerPlatformHooks(const PlayerPlatformHooks* hooks);
const PlayerPlatformHooks& GetPlayerPlatformHooks();

// Runs `step` of the installed hooks when it is set.
inline void RunPlayerPlatformStep(void (*step)())
{
    if (step != nullptr)
        step();
}
