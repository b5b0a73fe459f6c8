#pragma once

// The engine's entries around the shell's frame on the main display. Starting
// the frame makes the main display's surfaces the target; committing the
// Metal command buffer does nothing until a Metal device records one. The
// display list holds the screens the display manager has connections for
// (no script side keeps it yet).
// Thread safety: main thread only.

#ifdef __cplusplus
extern "C" {
#endif

// The main display's engine colour and depth surfaces become the back
// buffer at the start of the frame (nothing yet on this host).
void KemraStartFrameOnMainDisplay(void* colorBuffer, void* depthBuffer);
// Commits the frame's Metal command buffer when the API is Metal (none yet).
void KemraCommitMetalCommandBuffer(void);
// Counts the connected screens the display manager has connections for
// (asking KemraIsDisplayAvailable for each screen) and keeps their handles
// for the script side's display list.
void KemraUpdateDisplayList(void);
int KemraGetDisplayListCount(void);
// The listed screen at `index`, null past the list.
void* KemraGetDisplayListHandle(int index);

#ifdef __cplusplus
}
#endif
