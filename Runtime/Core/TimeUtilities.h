#pragma once

#include <cstdint>

#include "Platform/Foundation/MonotonicClock.h"

// Processor absolute time. Callers take two readings, subtract them and
// convert the difference; they turn nanoseconds into milliseconds or seconds
// themselves. Thread safety: any thread.

// The current absolute time in ticks.
uint64_t GetProcessorTicks();

// Converts a difference of ticks: (ticks * numerator) / denominator in
// unsigned 64-bit arithmetic (the product wraps modulo 2^64, then divides).
// The timebase is read once, on first use, and cached.
uint64_t TicksToNanoseconds(uint64_t ticks);

// Where the timebase comes from; null restores the platform clock's. Also
// forgets the cached timebase so the next conversion reads it again. Only
// while no other thread converts.
typedef MonotonicClockTimebase (*TicksTimebaseSource)();
void SetTicksTimebaseSource(TicksTimebaseSource source);
