#pragma once

// Whether Mesa's EGL, on its surfaceless platform (no display, no GPU), makes
// an OpenGL ES context of `majorVersion` (2 or 3) with a pbuffer-capable
// configuration. The display is terminated again before answering.
// Thread safety: main thread, at start-up.
bool CanCreateGLESContext(int majorVersion);
