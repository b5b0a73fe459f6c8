#pragma once

// A plug-in's render callback, which IssuePluginEvent runs.
typedef void (*GfxPluginRenderEventFunc)(int eventID);

// The plug-ins' render callbacks that IssuePluginEvent runs, installed by
// the player's plug-in registry: copies up to `capacity` of them into `out`
// and answers how many there are. A null member runs none.
struct GfxDevicePluginHooks
{
    int (*collectRenderEvents)(GfxPluginRenderEventFunc* out, int capacity);
};
void SetGfxDevicePluginHooks(const GfxDevicePluginHooks* hooks);
const GfxDevicePluginHooks& GetGfxDevicePluginHooks();
