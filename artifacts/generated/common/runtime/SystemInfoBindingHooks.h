#pragma once

// The device facts of the platform side; each text is borrowed for the call.
struct SystemInfoBindingHooks
{
    const char* (*getOperatingSystem)();
    const char* (*getProcessorType)();
    int (*getProcessorCount)();
    int (*getSystemMemoryMB)();
    const char* (*getDeviceUniqueIdentifier)();
    const char* (*getDeviceModel)();
};
void SetSystemInfoBindingHooks(const SystemInfoBindingHooks* hooks);
const SystemInfoBindingHooks& GetSystemInfoBindingHooks();
