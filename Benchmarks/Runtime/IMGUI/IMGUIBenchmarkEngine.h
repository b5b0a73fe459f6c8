#pragma once

#include "Runtime/Core/MemoryManager.h"
#include "Tests/Support/ObjectModelStartup.h"

// The object model, started once for every case of the program: each case's
// world sets up its own device, hooks and GUI list before it runs, since the
// cases run interleaved.
inline void StartIMGUIBenchmarkEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel(&NoObjectModelStartupStep);
}
