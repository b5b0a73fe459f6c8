#pragma once

// The table through which optional modules join the frame: function pointers
// that modules fill when they are created and never clear, and that the
// player loop calls at fixed points when they are set. All null at start
// (constant initialisation).
// Thread safety: filled on the main thread during start-up, read by the
// player loop on the main thread.

typedef void (*PlayerLoopHook)();
// Entries 13 and 42 are told which display is being rendered.
typedef void (*PlayerLoopDisplayHook)(int display);

struct PlayerLoopHooks
{
    static constexpr int kEntryCount = 44;
    // The entries the modules of this system fill.
    enum Entry
    {
        kPhysicsFixedStep = 2,
        kPhysicsAfterFixedStepLoop = 3,
        kPhysicsZeroTimeScale = 4,
        kPhysicsBeforeRender = 5,
        kPhysicsFirstFixedStep = 6,
        kLegacyAnimationNotCalled = 9,
        kLegacyAnimationUpdate = 10,
        kRenderDisplay = 13,
        kTextMeshGarbageCollect = 19,
        kParticleSystemStartFrame = 20,
        kParticleSystemFinishFrame = 21,
        kLegacyParticlesUpdate = 22,
        kGlobalIlluminationUpdate = 33,
        kGUIRepaint = 42,
    };

    // Every entry but kRenderDisplay and kGUIRepaint, which stay null here.
    PlayerLoopHook entries[kEntryCount];
    PlayerLoopDisplayHook renderDisplay;
    PlayerLoopDisplayHook guiRepaint;
};

PlayerLoopHooks& GetPlayerLoopHooks();
