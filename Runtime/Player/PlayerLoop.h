#pragma once

#include <cstdint>

// One frame of the engine, in its fixed order: frame timing, queued work and
// loading, input, the fixed-step simulation as often as the elapsed time
// asks, the per-frame script and module updates, rendering, the end-of-frame
// calls and the present, then the per-frame clean-up. Optional modules join
// through the hook table (PlayerLoopHooks), called only where set; the
// platform side's steps and present through PlayerPlatformHooks.
//
// The loop keeps no state beyond its recursion guard and the frame
// statistics; it allocates nothing itself and never sleeps: the platform side
// paces the calls.
// Thread safety: main thread only.

// What a caller may watch in a frame: its step runs twice per frame, before
// skinning and after the plug-in messages and the additional update list.
class IPlayerLoopObserver
{
public:
    virtual ~IPlayerLoopObserver() {}
    virtual void OnPlayerLoopStep() = 0;
};

// Per-frame durations in raw monotonic clock ticks, added by each timed stage
// and zeroed after every present, and the frame's fixed-step count.
struct FrameStats
{
    uint64_t fixedBehaviourUpdate;
    uint64_t fixedPhysics;
    uint64_t behaviourUpdate;
    uint64_t delayedCalls;
    uint64_t skinning;
    uint64_t animation;
    uint64_t rendering;
    uint32_t fixedUpdateCount;
};

// The platform side calls PlayerLoop(false, true, nullptr) once per tick and
// checks the quit flag afterwards. `batchMode`: no screen or input update,
// nothing drawn or presented. `performRendering`: render this frame. A call
// from inside a running frame logs an error and does nothing else.
void PlayerLoop(bool batchMode, bool performRendering, IPlayerLoopObserver* observer);

// Frame timing at the start of the frame: the time manager's vertical-sync
// rate, then its update.
void PlayerUpdateFrameTiming();
// Frames per second the frame is paced at for `vSyncCount`: the display's
// refresh rate divided by the count when it is at least 1, else the target
// frame rate; capped at 1000, and 1000 when not positive.
float GetEffectiveTargetFrameRate(int vSyncCount);
// The rule itself, for a given target rate and refresh rate (a refresh rate
// of 0 or less counts as 60).
float ComputeEffectiveTargetFrameRate(int targetFrameRate, int vSyncCount, int refreshRate);
// Tells the screen whether the mouse lies on it.
void PlayerUpdateScreenAndInput();
// Renders the cameras and the GUI of the main display; with `presentNow` also
// ends the device frame and presents it.
void PlayerRenderFrame(bool presentNow);
// The end-of-frame delayed calls, then the end-of-frame hook.
void PlayerEndOfFrameCalls();
// The player's one present: through the platform side, which hands the
// frame statistics to the shell (without it, through the device alone),
// then zeroes them.
void PlayerPresentFrame();

// The scripts' target frame rate, -1 until set. SetTargetFrameRate tells the
// shell, which derives its tick interval from it.
int GetTargetFrameRate();
int GetTargetFrameRate2();
void SetTargetFrameRate(int framesPerSecond);
// Lets the scripts' Application.targetFrameRate reach the two above.
void InstallFrameRateBindingHooks();

FrameStats& GetFrameStats();

// 0.01 s on the calling thread, for loops that wait on loading.
void SleepBriefly();
