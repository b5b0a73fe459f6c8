#pragma once

#include <cstddef>

class Object;

// The "BatchDeleteObjects" thread: objects collected for deletion on the main
// thread are cleaned up there (registry entry, clean-up) and their memory is
// released on this thread, off the main thread's frame.
// Thread safety: start, stop and queueing on the main thread; the thread
// only frees memory of objects that are no longer in the registry.
void StartBatchDeleteObjectsThread();
// Posts the stop command and waits for the thread; objects still queued are
// freed first. Nothing when the thread does not run.
void StopBatchDeleteObjectsThread();
bool IsBatchDeleteObjectsThreadRunning();
// Cleans each object up at once (as Object::DestroyAndFree does) and hands
// its memory to the thread; without the thread the memory is freed here.
void BatchDeleteObjects(Object** objects, size_t count);
// Waits until the thread has freed everything queued so far.
void WaitForBatchDeleteObjects();
