#pragma once

// What the player and the platform side answer. A missing member answers -1
// for the target rate (and stores nothing), "" for texts and 0 for numbers.
// Thread safety: installed on the main thread before scripts run.
struct ApplicationBindingHooks
{
    // The player loop's target frame rate; setting it tells the shell.
    int (*getTargetFrameRate)();
    void (*setTargetFrameRate)(int framesPerSecond);
};
void SetApplicationBindingHooks(const ApplicationBindingHooks* hooks);
const ApplicationBindingHooks& GetApplicationBindingHooks();
