#pragma once

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"

// Whole player-loop frames on a hand-set clock, for tests of what the loop
// drives: the world playing, a null graphics device and a time manager of its
// own. The clock starts at 100 s and moves one frame length a frame.
class PlayerLoopFrames
{
public:
    PlayerLoopFrames(double frameSeconds, float fixedStepSeconds)
        : m_FrameSeconds(frameSeconds), m_FixedStepSeconds(fixedStepSeconds)
    {
    }

    // A fatal failure when the time manager cannot be made: call it under
    // ASSERT_NO_FATAL_FAILURE.
    void Start()
    {
        s_Now = 100.0;
        SetPlatformTimeFunction(&Now);
        SetWorldPlaying(true);
        m_PreviousDevice = SetGfxDevice(&m_Device);
        m_Time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Time, nullptr);
        m_Time->Reset();
        m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(SetManagerInContext(kTimeManager, m_Time));
        m_Time->SetFixedDeltaTime(m_FixedStepSeconds);
        m_Time->ResetTime(true);
    }

    // Takes out what Start put in.
    void Stop()
    {
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Time);
        m_Time = nullptr;
        SetGfxDevice(m_PreviousDevice);
        SetPlatformTimeFunction(nullptr);
    }

    void Frame()
    {
        s_Now += m_FrameSeconds;
        PlayerLoop(true, true, nullptr);
    }

    TimeManager& Time() { return *m_Time; }

private:
    static double Now() { return s_Now; }

    static inline double s_Now = 0.0;
    double m_FrameSeconds;
    float m_FixedStepSeconds;
    NullGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    TimeManager* m_Time = nullptr;
};
