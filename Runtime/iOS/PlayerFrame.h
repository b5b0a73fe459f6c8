#pragma once

// The platform side of a frame: the present that hands the frame's
// statistics to the shell, and the frame-rate entry the shell's tick reads.
// Thread safety: main thread only.

// Presents the device's frame, then copies the player loop's frame
// statistics into the record the shell receives with KemraNotifyPresent.
void GLESPresentFrame();

#ifdef __cplusplus
extern "C" {
#endif

// The scripts' target frame rate (-1 until set), which the tick turns into
// its interval.
int KemraGetTargetFrameRate(void);

#ifdef __cplusplus
}
#endif
