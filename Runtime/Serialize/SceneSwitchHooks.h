#pragma once

// What a single-mode scene switch asks of the player's time manager and audio
// module, which live above persistence. The player's start-up installs these.
// Null members (and nothing installed) do nothing: the switch itself runs as
// always.
//
// Thread safety: installed on the main thread before the first scene loads;
// called on the main thread during the switch.
struct SceneSwitchHooks
{
    // Before the replaced scenes unload: the audio module hears of the switch.
    void (*sceneChanging)();
    // The switch's last step: the time since the level loaded starts again.
    void (*resetLevelLoadTime)();
    // First of all: the platform's on-screen keyboard goes away.
    void (*hideKeyboard)();
};

// Copies `hooks`; null puts the defaults back.
void SetSceneSwitchHooks(const SceneSwitchHooks* hooks);
const SceneSwitchHooks& GetSceneSwitchHooks();
