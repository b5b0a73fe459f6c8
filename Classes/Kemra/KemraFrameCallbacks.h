#pragma once

#include <stddef.h>
#include <stdint.h>

// What the engine tells the shell about frames. Each notice is kept (for the
// player's summary and tests) and then handed to the application delegate's
// callback when the application installed one (KemraApplication.h).
// Thread safety: any thread.

#ifdef __cplusplus
extern "C" {
#endif

// The statistics the engine hands over with each present. The shell only
// passes the record along; the engine's present fills the fields:
// timings 0-6 the player's timed stages of the frame (monotonic clock ticks:
// fixed behaviour update, fixed physics, behaviour update, delayed calls,
// skinning, animation, rendering), 7 their sum, 8 the clock at the present;
// counts the frame's fixed steps and the frame number; value the frame's
// delta time in microseconds; moreCounts the target frame rate and the
// screen's width and height; secondValue the real time since start-up in
// microseconds; deviceCounts the device's counters of the frame.
typedef struct KemraFrameStats
{
    uint64_t timings[9];
    int32_t counts[2];
    uint64_t value;
    int32_t moreCounts[3];
    uint64_t secondValue;
    int32_t deviceCounts[8];
} KemraFrameStats;

#ifdef __cplusplus
// The layout the shell reads the record by.
static_assert(offsetof(KemraFrameStats, counts) == 72, "frame statistics layout");
static_assert(offsetof(KemraFrameStats, value) == 80, "frame statistics layout");
static_assert(offsetof(KemraFrameStats, moreCounts) == 88, "frame statistics layout");
static_assert(offsetof(KemraFrameStats, secondValue) == 104, "frame statistics layout");
static_assert(offsetof(KemraFrameStats, deviceCounts) == 112, "frame statistics layout");
static_assert(sizeof(KemraFrameStats) == 144, "frame statistics layout");
#endif

// The target frame rate scripts set.
void KemraNotifyFramerateChange(int framesPerSecond);
// A frame was presented; null is counted and keeps the last record.
void KemraNotifyPresent(const KemraFrameStats* stats);

// The engine is about to clean up for a quit (a script's, the shell's or a
// signal's); the handler, when set, runs while the engine still answers.
typedef void (*KemraQuitHandler)(void);
void KemraSetQuitHandler(KemraQuitHandler handler);
void KemraNotifyApplicationQuit(void);
// The process's exit code when the application quits (0 unless a quit
// handler found the run failed, say a screenshot that was not written).
void KemraSetQuitExitCode(int code);
int KemraGetQuitExitCode(void);

// The last rate and how many changes arrived.
int KemraGetNotifiedFramerate(void);
int KemraGetFramerateChangeCount(void);
// The last record presented (zero before any) and how many presents arrived.
KemraFrameStats KemraGetLastFrameStats(void);
int KemraGetPresentCount(void);
// The fixed steps of every presented frame (the engine puts a frame's count
// in counts[0]), summed.
int64_t KemraGetPresentedFixedStepCount(void);

#ifdef __cplusplus
}
#endif
