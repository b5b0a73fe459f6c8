#pragma once

// The platform side's OpenGL ES context. With the shell, the master context
// is the one the shell made when it chose the rendering API, and the device
// renders in the main display's context (of the same sharegroup), into the
// display's own buffers. Without a shell (the engine's tests and tools) a
// headless surface stands in: a pbuffer of the requested surface size on
// Mesa's surfaceless EGL display. The OpenGL ES device reaches these through
// its platform seam, which InstallGLESContextHooks installs.
// Thread safety: the thread that owns the context (the main thread), except
// GLESAcquireContext and GLESReleaseContext, which move it between threads.

// With the shell's initial context: initialises the main display's
// rendering and makes its context current. Without: makes the headless
// surface (OpenGL ES `majorVersion`, 2 or 3) current. False when neither
// can be made.
bool GLESCreateMasterContext(int majorVersion);
// Always true here: a pbuffer context is never lost.
bool GLESIsContextValid();
// True, with `resourcesLost` false: nothing to recover.
bool GLESHandleInvalidState(bool* resourcesLost);
// Makes the main display's context current on the calling thread.
void GLESAcquireContext();
// Leaves no context current on the calling thread.
void GLESReleaseContext();
// After the device's contexts are gone: the final blit's program goes with them.
void GLESAfterContextRecreated();
// Ends the headless surface's frame (a pbuffer swap: nothing is shown); the
// shell presents its own buffers.
void GLESSwapBuffers();
// The headless surface goes and the shell's contexts are forgotten (they
// stay the shell's); the next GLESCreateMasterContext starts again.
void GLESDestroyMasterContext();
// The main display's surface size (the shell's requested size, or the
// headless surface's); 0 x 0 without either.
void GLESGetSurfaceSize(int* width, int* height);
// Whether the device renders in the shell's contexts, and the one it renders
// in (null headless).
bool GLESUsesShellContexts();
void* GLESGetDeviceContext();

// Installs the functions above (and the plug-ins' device events) as the
// OpenGL ES device's platform seam.
void InstallGLESContextHooks();
