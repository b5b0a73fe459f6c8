#pragma once

// The platform side of a frame: the present that hands the frame's
// statistics to the shell, and the frame-rate entry the shell's tick reads.
// Thread safety: main thread only.

#include <cstdint>

class GfxDeviceStats;

// Copies the player loop's frame statistics and the device's frame counters
// into the record the shell receives with KemraNotifyPresent and hands it
// over. The Metal device's present calls it, whose drawable the shell
// presents with the frame's command buffer.
void NotifyFramePresented();
// The device's counters in the record's last eight values: draw calls,
// primitives, vertices, draw-buffer calls, set-pass calls, render-target
// changes, dynamic batches, static batches.
void FillDeviceFrameCounts(const GfxDeviceStats& device, int32_t counts[8]);
// The player platform's present (through its seam, IOSPlayerPlatform.h):
// hands the frame to the shell once, then the device's PresentFrame (for
// OpenGL ES a swap of the current surface).
void PresentPlayerFrame();

// One frame as the platform side runs it: the player loop, then the quit
// request of the input manager. A frame that ended with a quit request runs
// RunPlayerQuit and answers true; the engine is gone afterwards. After the
// engine's clean-up it only warns and answers true.
bool RunPlayerLoopAndHandleQuit();
// The quit path, also for a quit that arrives between frames: the shell's
// quit notice while the engine still runs, the engine's clean-up, then the
// shell's KemraQuitApplication (its quit handler, else exit code 0).
void RunPlayerQuit();

// The tick's rate while scripts set none, and the display's refresh rate.
constexpr int kDefaultTargetFrameRate = 30;
constexpr int kMaxTargetFrameRate = 60;

#ifdef __cplusplus
extern "C" {
#endif

// The frame rate the shell's tick runs at: the scripts' target frame rate,
// 30 while none is set (0 or less, -1 before any), at most the display's 60.
int KemraGetTargetFrameRate(void);
// RunPlayerLoopAndHandleQuit, for the shell's tick.
int KemraPlayerLoop(void);

#ifdef __cplusplus
}
#endif
