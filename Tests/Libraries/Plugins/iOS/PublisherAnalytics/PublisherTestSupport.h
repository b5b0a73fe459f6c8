#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Tests/Support/LoopbackServer.h"

#include "Platform/Foundation/NSRunLoop.h"

// Turns the main run loop until `done`, for at most ten seconds.
inline bool PumpMainUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    return NSRunLoop::Main().RunUntil(done, seconds);
}

// Turns the main run loop for a while (for what must not happen).
inline void PumpMainFor(double seconds)
{
    NSRunLoop::Main().RunUntil([] { return false; }, seconds);
}
