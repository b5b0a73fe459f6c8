#pragma once

// The engine's entries around the shell's frame on the main display. On this
// host the device draws nothing into the shell's surfaces yet: starting the
// frame and committing the Metal command buffer do nothing, and the display
// list is the main screen alone.
// Thread safety: main thread only.

#ifdef __cplusplus
extern "C" {
#endif

// The main display's engine colour and depth surfaces become the back
// buffer at the start of the frame (nothing yet on this host).
void KemraStartFrameOnMainDisplay(void* colorBuffer, void* depthBuffer);
// Commits the frame's Metal command buffer when the API is Metal (none yet).
void KemraCommitMetalCommandBuffer(void);
// Counts the connected screens the display manager has connections for and
// keeps the count for the script side's display list: the main screen.
void KemraUpdateDisplayList(void);
int KemraGetDisplayListCount(void);

#ifdef __cplusplus
}
#endif
