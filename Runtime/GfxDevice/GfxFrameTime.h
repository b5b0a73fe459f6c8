#pragma once

// The device's frame-time measurement restart: a mark, and the time since
// start-up (seconds) at which it was set. Loading the first scene sets it so
// that the load does not count as a frame.
// Thread safety: main thread only.

void RestartGfxFrameTime(double timeSinceStartup);
bool IsGfxFrameTimeRestartMarked();
double GetGfxFrameTimeRestartTime();
