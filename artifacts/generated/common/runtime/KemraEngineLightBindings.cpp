/*
 * Gives scripts access to a light's colour and to the command buffers attached to its events. The
 * add and remove calls resolve the buffer first, then the light, then check the event, and only
 * after that touch the lists.
 */
#include "artifacts/generated/common/runtime/KemraEngineLightBindings.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineCommandBufferBindings.h"

void Light_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = ScriptingObjectToNative<Light>(self)->GetSharedLightData().m_Color;
}

void Light_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    ScriptingObjectToNative<Light>(self)->SetColor(*value);
}

namespace
{
// Returns the light's whole set of lists, not the one for the event; the event is only validated
// here, and callers pass it again. Event 4 raises, as does -1.
CommandBufferEventLists& CommandBuffersAt(ScriptingObjectPtr self, int32_t event)
{
    Light* light = ScriptingObjectToNative<Light>(self);
    if (event < 0 || event >= CommandBufferEventLists::kLightEventCount)
        RaiseArgumentException("Invalid light event %d", event);
    return light->GetCommandBuffers();
}
}

void Light_CUSTOM_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    // Resolved before the light, so a bad buffer raises with the lists untouched, and it is the
    // error reported when the event is wrong too.
    RenderingCommandBuffer& native = ScriptingCommandBufferToNative(buffer);
    CommandBuffersAt(self, event).AddCommandBuffer(event, &native);
}

void Light_CUSTOM_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = ScriptingCommandBufferToNative(buffer);
    CommandBuffersAt(self, event).RemoveCommandBuffer(event, &native);
}

void Light_CUSTOM_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    ScriptingObjectToNative<Light>(self)->GetCommandBuffers().RemoveAllCommandBuffers();
}
