#pragma once

// What the render loop's batch collector reads of the build settings, which
// sit above it; the build settings install it when they load. With no hooks
// (or a null member) multi-draws are told dynamic batching is off.
struct BatchingSettingsHooks
{
    // The build's dynamic-batching setting.
    bool (*isDynamicBatchingEnabled)();
};
void SetBatchingSettingsHooks(const BatchingSettingsHooks* hooks);
const BatchingSettingsHooks& GetBatchingSettingsHooks();
