#pragma once

// The thread that encodes and writes captured screenshots. Screenshots are
// not captured yet; the writer's life cycle is in place so that shutdown
// waits for it at the right point: before the object registry is locked, since
// a writer that logs or touches an object needs that lock.
// Thread safety: main thread only.
typedef void (*ScreenshotWriterFunction)(void* userData);

// Runs `write(userData)` on the writer thread ("ScreenshotWriter"); false
// while a writer still runs or when the thread cannot start.
bool StartScreenshotWriter(ScreenshotWriterFunction write, void* userData);
// Waits for the writer thread to finish; nothing when none runs.
void StopScreenshotWriter();
bool IsScreenshotWriterRunning();
