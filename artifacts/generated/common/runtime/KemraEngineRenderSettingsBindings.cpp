/*
 * Passes fog density, range and colour between script calls and the scene's render settings,
 * keeping no state of its own. Each call fetches the settings pointer afresh and tests it before
 * use, so nothing here can go stale when the settings change between calls. A getter falls back to
 * a file constant when the pointer is null; a setter drops its value.
 */
#include "artifacts/generated/common/runtime/KemraEngineRenderSettingsBindings.h"

#include "Runtime/Lighting/RenderSettings.h"

namespace
{
// The defaults of fresh settings answer while no scene has any.
constexpr float kDefaultFogDensity = 0.01f;
constexpr float kDefaultFogStart = 0.0f;
constexpr float kDefaultFogEnd = 300.0f;
const ColorRGBAf kDefaultFogColor(0.5f, 0.5f, 0.5f, 1.0f);
}

float RenderSettings_Get_Custom_PropFogDensity()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetFogDensity() : kDefaultFogDensity;
}

void RenderSettings_Set_Custom_PropFogDensity(float value)
{
    // A value dropped here is not remembered: without settings, setting 0.5 and then reading still
    // gives 0.01.
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogDensity(value);
}

float RenderSettings_Get_Custom_PropFogStartDistance()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLinearFogStart() : kDefaultFogStart;
}

void RenderSettings_Set_Custom_PropFogStartDistance(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetLinearFogStart(value);
}

float RenderSettings_Get_Custom_PropFogEndDistance()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLinearFogEnd() : kDefaultFogEnd;
}

void RenderSettings_Set_Custom_PropFogEndDistance(float value)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetLinearFogEnd(value);
}

void RenderSettings_CUSTOM_INTERNAL_get_fogColor(ColorRGBAf* value)
{
    const RenderSettings* settings = GetRenderSettings();
    *value = settings != nullptr ? settings->GetFogColor() : kDefaultFogColor;
}

void RenderSettings_CUSTOM_INTERNAL_set_fogColor(ColorRGBAf* value)
{
    // The pointer is read only once settings exist, and must then point to a colour.
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetFogColor(*value);
}
