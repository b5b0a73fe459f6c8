#include "artifacts/generated/common/runtime/KemraEngineLightBindings.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingBindings.h"

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingObjectToNative<Light>(self)->GetSharedLightData().m_Color;
}

void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    ScriptingObjectToNative<Light>(self)->SetColor(*value);
}
