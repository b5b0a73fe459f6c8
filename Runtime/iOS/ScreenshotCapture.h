#pragma once

// Screenshot captures of the main display: a request names the PNG file;
// the shell's present step asks whether one is pending and has the engine
// capture it from the bound read framebuffer, at the screen's size. The
// pixels are converted to 24-bit RGB, encoded and written on the screenshot
// writer thread, top row first. A failed read logs "Failed to capture screen shot", a failed write
// "Failed to store screen shot".
// Thread safety: main thread only (the writer thread only encodes its copy).

#ifdef __cplusplus
extern "C" {
#endif

// Whether a screenshot capture is pending.
int KemraIsCapturingScreenshot(void);
// Captures the pending screenshot from the currently bound read framebuffer.
void KemraCaptureScreenshot(void);

#ifdef __cplusplus
}
#endif

// A render record asked for (Runtime/Camera/RenderRecord.h) is written
// when the picture is read, so that both describe the same frame.
// Replaces a pending request; an empty or null path cancels it.
void RequestScreenshotCapture(const char* path);
// Waits until the last capture is written; true when it was stored.
bool FinishScreenshotCapture();
