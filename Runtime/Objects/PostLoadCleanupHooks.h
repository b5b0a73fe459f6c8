#pragma once

// The steps of the clean-up after a single-mode load that belong to layers
// above the object model: the render-texture pool, the graphics device, the
// renderers' update list and the quality settings. The player's start-up
// installs these; null members (and nothing installed) skip their step.
//
// Thread safety: installed on the main thread before the first scene loads;
// called on the main thread.
struct PostLoadCleanupHooks
{
    // Destroys every temporary render texture not in use (also called when
    // unused assets are collected).
    void (*releaseTemporaryRenderTextures)();
    void (*invalidateDeviceState)();
    void (*updateRenderersBeforeCulling)();
    // Applies the current quality level again.
    void (*applyQualitySettings)();
};

// Copies `hooks`; null puts the defaults back.
void SetPostLoadCleanupHooks(const PostLoadCleanupHooks* hooks);
const PostLoadCleanupHooks& GetPostLoadCleanupHooks();
