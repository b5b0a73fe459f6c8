#pragma once

#include <cstdint>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// One clock of the time manager.
struct TimeClock
{
    double curFrameTime = 0.0;
    double lastFrameTime = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float invDeltaTime = 0.0f;
};

// Seconds of the platform's monotonic clock. Everything in the time manager
// reads the clock through this one function so that tests can drive time by
// hand; null puts the platform clock back.
typedef double (*PlatformTimeFunction)();
void SetPlatformTimeFunction(PlatformTimeFunction function);
double GetPlatformTime();

// 1 / x for x above 0.00001, else 1 (zero and negative x included).
float SafeReciprocal(float x);

// Turns the monotonic clock into game time: the frame clock (clamped to the
// maximum timestep and scaled), a smoothed delta, the fixed-step clock, the
// time since the level loaded and the real time since start-up. Time cut off
// by the clamp or changed by the scale is never caught up later.
//
// While it exists it is the object model's time source (delayed calls read
// it); the last one constructed wins, and destroying the installed one puts
// the fixed clock back.
//
// Thread safety: main thread only.
class TimeManager : public GlobalGameManager, public ITimeSource
{
public:
    static constexpr int kClassID = 5;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "TimeManager"; }

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kDefaultTimeScale = 1.0f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;

    explicit TimeManager(MemoryLabel label);
    ~TimeManager() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    // Once per frame, from the player loop.
    virtual void Update();
    // Called until it answers false: each true is one fixed step, during
    // which the active clock is the fixed clock.
    bool StepFixedTime();
    void ResetTime(bool worldPlaying);
    // After a single-mode scene load: the next frame does not advance and the
    // one after advances by the nominal 0.02 s.
    void ResetLevelLoadTime();
    // The next frame advances by 0.02 s times the scale, not the time paused.
    void SetPauseFlag() { m_FirstFrameAfterPause = true; }

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;

    // The time source of the object model.
    double GetFixedTime() const override { return m_FixedTime.curFrameTime; }
    double GetFrameTime() const override { return m_DynamicTime.curFrameTime; }
    double GetCurTime() const override { return m_ActiveTime.curFrameTime; }
    int32_t GetFrameCount() const override { return m_FrameCount; }
    double GetFrameTimeSinceLevelLoad() const override { return m_DynamicTime.curFrameTime + m_LevelLoadOffset; }
    float GetFrameDeltaTime() const override { return m_ActiveTime.deltaTime; }
    float GetFrameSmoothDeltaTime() const override { return m_ActiveTime.smoothDeltaTime; }

    // What scripts see, all as float.
    float GetTime() const { return (float)m_ActiveTime.curFrameTime; }
    float GetTimeSinceLevelLoad() const { return (float)(m_ActiveTime.curFrameTime + m_LevelLoadOffset); }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    // Stores max(seconds, fixed timestep); a NaN stores the fixed timestep.
    void SetMaximumDeltaTime(float seconds);
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetFixedDeltaTime(float seconds);
    // Platform time minus the time of the last full reset.
    double GetRealtimeSinceStartup() const;
    double GetRealDeltaTime() const { return m_RealDeltaTime; }
    double GetRealtimeSinceStartupAtFrame() const { return m_RealtimeSinceStartup; }

    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    int32_t GetVSyncFrameRate() const { return m_VSyncFrameRate; }
    void SetVSyncFrameRate(int32_t rate) { m_VSyncFrameRate = rate; }

    const TimeClock& GetDynamicTime() const { return m_DynamicTime; }
    const TimeClock& GetFixedClock() const { return m_FixedTime; }
    const TimeClock& GetActiveTime() const { return m_ActiveTime; }

    // Stored form: "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale".
    DECLARE_OBJECT_SERIALIZE()

private:
    TimeClock m_FixedTime;
    TimeClock m_DynamicTime;
    TimeClock m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    double m_RealtimeSinceStartup;
    double m_RealDeltaTime;
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    int32_t m_VSyncFrameRate;
};

// The manager in slot 7.
TimeManager& GetTimeManager();
TimeManager* GetTimeManagerPtr();

// The meta flag of the three stored settings.
constexpr TransferMetaFlags kSimpleEditorMask = 0x800;

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep", kSimpleEditorMask);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSimpleEditorMask);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kSimpleEditorMask);
}
