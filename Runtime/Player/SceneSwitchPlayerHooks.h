#pragma once

// Installs the player's answers to a scene switch: the audio module hears of
// it before the old scene unloads and the time manager restarts the time
// since the level loaded at its end (SceneSwitchHooks); scene files resolve
// against the build settings' list and the persistent manager's streams
// (SceneListHooks); the clean-up after the load reaches the render-texture
// pool, the device, the renderers and the quality settings
// (PostLoadCleanupHooks). The player's start-up calls this. Main thread.
void InstallSceneSwitchPlayerHooks();
