#pragma once

// Installs the player's answers to a scene switch (SceneSwitchHooks): the
// audio module hears of it before the old scene unloads, and the time
// manager restarts the time since the level loaded at its end. The player's
// start-up calls this. Main thread.
void InstallSceneSwitchPlayerHooks();
