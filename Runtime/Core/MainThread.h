#pragma once

#include <sys/types.h>

// Records the calling thread as the main thread (the process-level
// initialisation does this once, on the thread that starts the engine).
void SetCurrentThreadAsMainThread();
// True on the recorded main thread; before one is recorded, on the thread
// whose thread ID is the process ID (the thread that ran main).
bool CurrentThreadIsMainThread();
// The kernel thread ID of the main thread.
pid_t GetMainThreadID();
