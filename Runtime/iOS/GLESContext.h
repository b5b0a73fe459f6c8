#pragma once

// The platform side's OpenGL ES context: on this host the main display's
// context is the headless surface's (a pbuffer of the requested surface size
// on Mesa's surfaceless EGL display). The OpenGL ES device reaches these
// through its platform seam, which InstallGLESContextHooks installs.
// Thread safety: the thread that owns the context (the main thread), except
// GLESAcquireContext and GLESReleaseContext, which move it between threads.

// Makes the main display's context (OpenGL ES `majorVersion`, 2 or 3) and
// makes it current; false when the surface cannot be made.
bool GLESCreateMasterContext(int majorVersion);
// Always true here: a pbuffer context is never lost.
bool GLESIsContextValid();
// True, with `resourcesLost` false: nothing to recover.
bool GLESHandleInvalidState(bool* resourcesLost);
// Makes the main display's context current on the calling thread.
void GLESAcquireContext();
// Leaves no context current on the calling thread.
void GLESReleaseContext();
// After the device's contexts are gone: the display keeps no GL objects of
// its own on this host (no final-blit program), so nothing goes with them.
void GLESAfterContextRecreated();
// Ends the main display's frame (a pbuffer swap: nothing is shown).
void GLESSwapBuffers();
// The surface goes; the next GLESCreateMasterContext makes a new one.
void GLESDestroyMasterContext();
// The main display's surface size; 0 x 0 without a surface.
void GLESGetSurfaceSize(int* width, int* height);

// Installs the functions above (and the plug-ins' device events) as the
// OpenGL ES device's platform seam.
void InstallGLESContextHooks();
