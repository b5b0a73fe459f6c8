/*
 * Advances game time once per frame and splits it into fixed steps. Update moves the frame clock,
 * then StepFixedTime is called until it answers false, moving the fixed clock up behind it. The
 * active clock is a copy of whichever clock is current, so the getters that read it change meaning
 * inside a fixed step. Three first-frame flags, set by the resets, make the next calls skip or
 * replace the measured time.
 */
#include "Runtime/Player/Managers/TimeManager.h"

#include <cmath>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
PlatformTimeFunction s_PlatformTime = nullptr;

// A stored value that is not a number (or infinite) would keep the fixed-step
// loop answering true for ever; it takes the default instead.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

void ClearClock(TimeClock& clock)
{
    clock = TimeClock();
}
}

void SetPlatformTimeFunction(PlatformTimeFunction function)
{
    s_PlatformTime = function;
}

double GetPlatformTime()
{
    return s_PlatformTime != nullptr ? s_PlatformTime() : GetTimeSinceStartup();
}

float SafeReciprocal(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

TimeManager::TimeManager(MemoryLabel label)
    : GlobalGameManager(label),
      m_FirstFrameAfterReset(false),
      m_FirstFrameAfterPause(false),
      m_FirstFixedFrameAfterReset(false),
      m_FrameCount(0),
      m_RenderFrameCount(0),
      m_ZeroTime(0.0),
      m_RealZeroTime(0.0),
      m_LevelLoadOffset(0.0),
      m_RealtimeSinceStartup(0.0),
      m_RealDeltaTime(0.0),
      m_InFixedStep(false),
      m_TimeScale(kDefaultTimeScale),
      m_MaximumTimestep(kDefaultMaximumTimestep),
      m_VSyncFrameRate(-1)
{
    // Set before ResetTime, which carries the fixed step over and derives its reciprocal.
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime(true);
    SetTimeSource(this);
}

TimeManager::~TimeManager()
{
    // A manager constructed later may have taken over as time source; its installation is left
    // alone.
    if (&GetTimeSource() == static_cast<ITimeSource*>(this))
        SetTimeSource(nullptr);
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = GetPlatformTime();
    const double realTime = now - m_RealZeroTime;
    // Real time is neither clamped nor scaled, and it is updated ahead of the early return, so it
    // also runs through a frame that game time skips.
    m_RealDeltaTime = realTime - m_RealtimeSinceStartup;
    m_RealtimeSinceStartup = realTime;

    if (m_FirstFrameAfterReset)
    {
        // The pause flag stays set, so the following frame takes the nominal step and the time
        // spent in this one is never counted.
        m_FirstFrameAfterReset = false;
        return;
    }

    const double cur = m_DynamicTime.curFrameTime;
    double t;
    if (m_FirstFrameAfterPause)
        t = cur + 0.02 * m_TimeScale;
    else
    {
        // The zero point was moved at the last advance so that this difference is the time since
        // then. With zero 96, clock 4 and now 100.5, target is 4.5 and elapsed 0.5; at scale 1 and
        // a maximum of 1/3 the clock goes to 4.333.
        const double target = now - m_ZeroTime;
        const double elapsed = target - cur;
        if (elapsed > m_MaximumTimestep)
            t = cur + m_MaximumTimestep * m_TimeScale;
        else if (elapsed < 0.00001)
            t = cur + 0.00001 * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            t = target;
        else
            t = cur + (double)(m_TimeScale * (float)elapsed);
    }

    const float delta = (float)(t - cur);
    m_DynamicTime.lastFrameTime = cur;
    m_DynamicTime.curFrameTime = t;
    m_DynamicTime.deltaTime = delta;
    m_DynamicTime.invDeltaTime = SafeReciprocal(delta);

    // The weight climbs 0.2, 0.36, 0.488 towards 1, so `a` falls 1, 0.556, 0.41 towards 0.2. The
    // first delta is therefore taken whole instead of being averaged with the initial zero.
    m_DynamicTime.smoothingWeight = m_DynamicTime.smoothingWeight * 0.8f + 0.2f;
    const float a = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = (1.0f - a) * m_DynamicTime.smoothDeltaTime + a * delta;

    m_ActiveTime = m_DynamicTime;
    // Rebasing to the time actually reached drops whatever the clamp or scale removed; in the
    // example above zero becomes 96.167.
    m_ZeroTime = now - t;

    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        // The next frame restarts the average from its own delta, leaving the nominal step out.
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.curFrameTime + m_FixedTime.deltaTime;
    // With the fixed clock at 0.04, a step of 0.02 and the frame clock at 0.07, one step runs to
    // 0.06, then 0.08 is too far and the loop ends. The first call after a reset always steps,
    // without moving the clock.
    if (next > m_DynamicTime.curFrameTime && !m_FirstFixedFrameAfterReset)
    {
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }
    m_FixedTime.lastFrameTime = m_FixedTime.curFrameTime;
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.curFrameTime = next;
    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

void TimeManager::ResetTime(bool worldPlaying)
{
    // Clearing the clock would wipe the configured step along with the running state.
    const float fixedTimestep = m_FixedTime.deltaTime;
    const float fixedSmooth = m_FixedTime.smoothDeltaTime;

    ClearClock(m_DynamicTime);
    m_DynamicTime.deltaTime = worldPlaying ? 0.02f : 0.0f;
    m_DynamicTime.invDeltaTime = worldPlaying ? 50.0f : 0.0f;

    ClearClock(m_FixedTime);
    m_FixedTime.deltaTime = fixedTimestep;
    m_FixedTime.smoothDeltaTime = fixedSmooth;
    m_FixedTime.invDeltaTime = SafeReciprocal(fixedTimestep);

    m_ActiveTime = m_DynamicTime;
    m_ActiveTime.curFrameTime = 0.0;
    m_ActiveTime.lastFrameTime = 0.0;

    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_InFixedStep = false;

    const double now = GetPlatformTime();
    m_ZeroTime = now;
    m_RealZeroTime = now;
    m_LevelLoadOffset = 0.0;
    m_RealtimeSinceStartup = 0.0;
    m_RealDeltaTime = 0.0;
}

void TimeManager::ResetLevelLoadTime()
{
    // Cancels the current frame time, so time since level load restarts at zero while the frame
    // clock itself runs on: at 12.5 the offset is -12.5.
    m_LevelLoadOffset = -m_DynamicTime.curFrameTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::Reset()
{
    Super::Reset();
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_TimeScale = kDefaultTimeScale;
    m_MaximumTimestep = kDefaultMaximumTimestep;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The player's managers are read without a consistency pass: a damaged
    // step (not a number, or far below the smallest) would keep the fixed-step
    // loop running for ever, so loaded values are held to the same bounds.
    if (mode == kDidLoadFromDisk)
        CheckConsistency();
    // Neither value is stored, so both are derived from the loaded step.
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Finiteness comes first because a NaN fails both comparisons and would slip through the
    // bounds.
    float fixedTimestep = FiniteOr(m_FixedTime.deltaTime, kDefaultFixedTimestep);
    if (fixedTimestep < kMinimumFixedTimestep)
        fixedTimestep = kMinimumFixedTimestep;
    if (fixedTimestep > kMaximumFixedTimestep)
        fixedTimestep = kMaximumFixedTimestep;
    m_FixedTime.deltaTime = fixedTimestep;

    m_MaximumTimestep = FiniteOr(m_MaximumTimestep, kDefaultMaximumTimestep);
    // Compared with the step after clamping: a stored step of 20 becomes 10 and lifts a maximum of
    // 0.333 to 10.
    if (m_MaximumTimestep < fixedTimestep)
        m_MaximumTimestep = fixedTimestep;
    m_TimeScale = FiniteOr(m_TimeScale, kDefaultTimeScale);
}

void TimeManager::SetMaximumDeltaTime(float seconds)
{
    m_MaximumTimestep = seconds > m_FixedTime.deltaTime ? seconds : m_FixedTime.deltaTime;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    m_FixedTime.deltaTime = seconds;
    m_FixedTime.invDeltaTime = SafeReciprocal(seconds);
}

double TimeManager::GetRealtimeSinceStartup() const
{
    // Reads the clock at the call, so it moves on within a frame, unlike the value Update
    // recorded.
    return GetPlatformTime() - m_RealZeroTime;
}

// The slot is fixed, so the look-up is one load with no range check: the
// script side's time properties call these on every read.
TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerInSlot<kTimeManager>());
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
