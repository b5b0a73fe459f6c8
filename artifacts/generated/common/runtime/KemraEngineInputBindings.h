#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// Natives of the script members that the platform side answers (touches,
// acceleration, reachability, device generation). The platform side sits
// above the natives: it installs the answers at its start-up; a missing one
// answers 0 / no touch.
// Thread safety: main thread (the hooks are installed before scripts run).

// The script's Touch record: 68 bytes, filled by the platform side.
struct ScriptTouch
{
    unsigned char bytes[68];
};

struct InputBindingHooks
{
    uint32_t (*getTouchCount)();
    // False, writing nothing, for an index not below the count.
    bool (*getTouch)(uint32_t index, ScriptTouch& out);
    Vector3f (*getAcceleration)();
    int (*getInternetReachability)();
    int (*getDeviceGeneration)();
};
void SetInputBindingHooks(const InputBindingHooks* hooks);
const InputBindingHooks& GetInputBindingHooks();

int32_t Input_Get_Custom_PropTouchCount();
// Raises IndexOutOfRangeException "Index out of bounds." for an index past
// the touches of this frame.
void Input_CUSTOM_GetTouch(int32_t index, ScriptTouch* out);
void Input_CUSTOM_INTERNAL_get_acceleration(Vector3f* value);
int32_t Application_Get_Custom_PropInternetReachability();
int32_t Device_Get_Custom_PropGeneration();
