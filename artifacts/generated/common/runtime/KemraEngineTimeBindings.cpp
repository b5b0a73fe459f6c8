#include "artifacts/generated/common/runtime/KemraEngineTimeBindings.h"

#include "Runtime/Player/Managers/TimeManager.h"

namespace
{
// The manager read inline, one load from its fixed slot: a script property is
// already one call from the script side, and a call to the accessor would be
// a second, as dear as the first, before the value's own load.
TimeManager& ScriptTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerInSlot<kTimeManager>());
}
}

float Time_Get_Custom_PropTime()
{
    return ScriptTimeManager().GetTime();
}

float Time_Get_Custom_PropTimeSinceLevelLoad()
{
    return ScriptTimeManager().GetTimeSinceLevelLoad();
}

float Time_Get_Custom_PropDeltaTime()
{
    return ScriptTimeManager().GetDeltaTime();
}

float Time_Get_Custom_PropSmoothDeltaTime()
{
    return ScriptTimeManager().GetSmoothDeltaTime();
}

float Time_Get_Custom_PropTimeScale()
{
    return ScriptTimeManager().GetTimeScale();
}

float Time_Get_Custom_PropMaximumDeltaTime()
{
    return ScriptTimeManager().GetMaximumDeltaTime();
}

void Time_Set_Custom_PropMaximumDeltaTime(float seconds)
{
    ScriptTimeManager().SetMaximumDeltaTime(seconds);
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    return static_cast<float>(ScriptTimeManager().GetRealtimeSinceStartup());
}
