#pragma once

// Natives of KemraEngine.Time: the time manager's clocks as scripts see them.
// The delta times are the current clock's, which is the fixed clock while a
// fixed step runs; the doubles are narrowed to float last. Main thread only.

float Time_Get_Custom_PropTime();
float Time_Get_Custom_PropTimeSinceLevelLoad();
float Time_Get_Custom_PropDeltaTime();
float Time_Get_Custom_PropSmoothDeltaTime();
float Time_Get_Custom_PropTimeScale();
float Time_Get_Custom_PropMaximumDeltaTime();
// Stores the larger of the value and the fixed timestep.
void Time_Set_Custom_PropMaximumDeltaTime(float seconds);
float Time_Get_Custom_PropRealtimeSinceStartup();
