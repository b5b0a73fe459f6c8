#pragma once

#include "Runtime/Core/Math/Color.h"

// Natives of KemraEngine.RenderSettings: the fog of the active scene's render
// settings. A setter stores its value unclamped and re-pushes the fog
// globals at once. Without a scene (no render settings) the getters answer
// the defaults of fresh settings and the setters do nothing. Main thread only.

float RenderSettings_Get_Custom_PropFogDensity();
void RenderSettings_Set_Custom_PropFogDensity(float value);
float RenderSettings_Get_Custom_PropFogStartDistance();
void RenderSettings_Set_Custom_PropFogStartDistance(float value);
float RenderSettings_Get_Custom_PropFogEndDistance();
void RenderSettings_Set_Custom_PropFogEndDistance(float value);
void RenderSettings_CUSTOM_INTERNAL_get_fogColor(ColorRGBAf* value);
void RenderSettings_CUSTOM_INTERNAL_set_fogColor(ColorRGBAf* value);
