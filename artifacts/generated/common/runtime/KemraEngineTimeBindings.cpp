#include "artifacts/generated/common/runtime/KemraEngineTimeBindings.h"

#include "Runtime/Player/Managers/TimeManager.h"

float Time_Get_Custom_PropTime()
{
    return GetTimeManager().GetTime();
}

float Time_Get_Custom_PropTimeSinceLevelLoad()
{
    return GetTimeManager().GetTimeSinceLevelLoad();
}

float Time_Get_Custom_PropDeltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float Time_Get_Custom_PropSmoothDeltaTime()
{
    return GetTimeManager().GetSmoothDeltaTime();
}

float Time_Get_Custom_PropTimeScale()
{
    return GetTimeManager().GetTimeScale();
}

float Time_Get_Custom_PropMaximumDeltaTime()
{
    return GetTimeManager().GetMaximumDeltaTime();
}

void Time_Set_Custom_PropMaximumDeltaTime(float seconds)
{
    GetTimeManager().SetMaximumDeltaTime(seconds);
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    return static_cast<float>(GetTimeManager().GetRealtimeSinceStartup());
}
