#pragma once

#include <cstdint>

// The time values the object model reads from the time manager (delayed
// calls above all). The player core's time manager installs itself here;
// until then, and whenever null is installed, a fixed clock answers: every
// time 0 and frame 0, so nothing that waits on time ever becomes due by
// itself.
//
// Thread safety: installed on the main thread while nothing reads it; read on
// the main thread.
class ITimeSource
{
public:
    virtual ~ITimeSource() {}
    // Seconds, advanced by the fixed timestep in each fixed step.
    virtual double GetFixedTime() const = 0;
    // Seconds at the start of the current frame.
    virtual double GetFrameTime() const = 0;
    // What running code sees: the fixed-step time inside a fixed step, else
    // the frame time.
    virtual double GetCurTime() const = 0;
    // Incremented once per frame.
    virtual int32_t GetFrameCount() const = 0;
    // Seconds of the current frame since the last level load; a clock
    // without level loads answers its frame time.
    virtual double GetFrameTimeSinceLevelLoad() const { return GetFrameTime(); }
    // The frame step and its smoothed form, in seconds; 0 for a clock that
    // does not step.
    virtual float GetFrameDeltaTime() const { return 0.0f; }
    virtual float GetFrameSmoothDeltaTime() const { return 0.0f; }
};

// The installed source, or the fixed clock.
ITimeSource& GetTimeSource();
// Borrows `source`, which must stay alive while installed; null puts the
// fixed clock back.
void SetTimeSource(ITimeSource* source);
