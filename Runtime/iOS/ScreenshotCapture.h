#pragma once

#include <cstdint>

// Screenshot captures of the main display: a request names the PNG file and
// a super-size factor; the shell's present step asks whether one is pending
// and has the engine capture it: below 2 from the bound read framebuffer, at
// the screen's size; from 2 on by rendering the cameras again at that many
// times the size (Runtime/iOS/SupersampledCapture.h). The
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
// What the display does after each tile of a super-sized capture is drawn
// (SetSupersampledTileResolver in Runtime/iOS/SupersampledCapture.h); set
// around its capture call, null afterwards.
void KemraSetScreenshotTileResolver(void (*resolver)(void* context), void* context);

#ifdef __cplusplus
}
#endif

// A render record asked for (Runtime/Camera/RenderRecord.h) is written
// when the picture is read, so that both describe the same frame.
// Replaces a pending request; an empty or null path cancels it. The request
// is cleared by the capture, whether it succeeds or not.
void RequestScreenshotCapture(const char* path, int32_t superSize = 1);
// Waits until the last capture is written; true when it was stored.
bool FinishScreenshotCapture();
