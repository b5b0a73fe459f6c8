#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Mono/ScriptingExceptions.h"

KEMRA_DEFINE_HOOKS(InputBindingHooks)

int32_t Input_Get_Custom_PropTouchCount()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return hooks.getTouchCount != nullptr ? (int32_t)hooks.getTouchCount() : 0;
}

void Input_CUSTOM_GetTouch(int32_t index, ScriptTouch* out)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    ScriptTouch touch;
    if (index < 0 || out == nullptr || hooks.getTouch == nullptr || !hooks.getTouch((uint32_t)index, touch))
        RaiseIndexOutOfRangeException("Index out of bounds.");
    *out = touch;
}

void Input_CUSTOM_INTERNAL_get_acceleration(Vector3f* value)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (value != nullptr)
        *value = hooks.getAcceleration != nullptr ? hooks.getAcceleration() : Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t Application_Get_Custom_PropInternetReachability()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return hooks.getInternetReachability != nullptr ? hooks.getInternetReachability() : 0;
}

int32_t Device_Get_Custom_PropGeneration()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return hooks.getDeviceGeneration != nullptr ? hooks.getDeviceGeneration() : 0;
}
