#pragma once

// The table through which optional modules join the frame: function pointers
// that modules fill when they are created and never clear, and that the
// player loop calls at fixed points when they are set. All null at start
// (constant initialisation).
// Thread safety: filled on the main thread during start-up, read by the
// player loop on the main thread.

typedef void (*PlayerLoopHook)();
// kRenderDisplay and kGUIRepaint are told which display is being rendered.
typedef void (*PlayerLoopDisplayHook)(int display);

struct PlayerLoopHooks
{
    static constexpr int kEntryCount = 44;
    // Each entry is named for what its module runs there or, where no module
    // of this system fills it, for the point of the frame where the loop
    // calls it: where several entries share a point, each is named for the
    // step it follows or precedes.
    enum Entry
    {
        // Before the scripts' Update.
        kBeforeScriptUpdate = 0,
        // After the delayed calls that follow Update.
        kAfterUpdateDelayedCalls = 1,
        // The physics module: the simulation step of each fixed step.
        kPhysicsFixedStep = 2,
        // The physics module: once after the fixed-step loop.
        kPhysicsAfterFixedStepLoop = 3,
        // The physics module: the step of a frame whose time scale is zero.
        kPhysicsZeroTimeScale = 4,
        // The physics module: before the frame is drawn.
        kPhysicsBeforeRender = 5,
        // The physics module: in the first fixed step of a frame only.
        kPhysicsFirstFixedStep = 6,
        // Once after the fixed-step loop, after the physics module's.
        kAfterFixedStepLoop = 7,
        // In each fixed step, after the physics step, timed with it.
        kFixedStepAfterPhysics = 8,
        // The legacy animation fills it; the loop never calls it.
        kLegacyAnimationNotCalled = 9,
        // The legacy animation update: in each fixed step, and once a frame
        // between the director's animation phases.
        kLegacyAnimationUpdate = 10,
        // Around the frame's one main-thread job.
        kBeforeMainThreadJob = 11,
        kAfterMainThreadJob = 12,
        // Stays null here: the display-rendering hook is `renderDisplay`.
        kRenderDisplay = 13,
        // After the text-mesh garbage collection, and again after the
        // delayed calls that follow LateUpdate.
        kAfterTextMeshAndLateDelayedCalls = 14,
        // After the delayed calls that follow LateUpdate: right after entry
        // 14, and right before the audio module's update. The screenshot
        // capture calls both before it draws a tile.
        kAfterLateFrameHook = 15,
        kBeforeAudioUpdate = 16,
        // The start of the frame, after the frame timing, in the order the
        // loop calls them: the frame's own start (18, then 17), then the start
        // of its guarded work (39, then 34, then 35 right before the
        // main-thread queue runs). The recursion guard is checked before
        // anything else here, so all five run inside it.
        kFrameStart = 18,
        kFrameStartLate = 17,
        kGuardedFrameStart = 39,
        kAfterGuardedFrameStart = 34,
        kBeforeMainThreadQueue = 35,
        // The text rendering module: the text-mesh generators' garbage collection.
        kTextMeshGarbageCollect = 19,
        // The particle system: start and finish of its frame update.
        kParticleSystemStartFrame = 20,
        kParticleSystemFinishFrame = 21,
        // The legacy particles: the update of every emitter, after the audio update.
        kLegacyParticlesUpdate = 22,
        // The director's phases: after Update (phase 2), after LateUpdate
        // (phase 5), in each fixed step after FixedUpdate (phase 0), around
        // the frame's animation (phases 3 and 4), in each fixed step after
        // the physics (phase 1) and before rendering (phase 6).
        kDirectorUpdate = 23,
        kDirectorLateUpdate = 24,
        kDirectorFixedUpdate = 25,
        kDirectorBeforeAnimation = 26,
        kDirectorAfterAnimation = 27,
        kDirectorAfterFixedPhysics = 28,
        kDirectorBeforeRender = 29,
        // The director: its frame preparation, before the fixed-step loop.
        kDirectorPrepareFrame = 30,
        // The director: the start of each fixed step.
        kDirectorFixedStep = 31,
        // The tree wind simulation, before the scripts' Update.
        kTreeWindUpdate = 32,
        // The realtime global illumination update, after the renderers' update.
        kGlobalIlluminationUpdate = 33,
        // After the network managers' update.
        kAfterNetworkUpdate = 36,
        // In each fixed step, after its animation step.
        kFixedStepAfterAnimation = 37,
        // After LateUpdate: right after it, and right before the director's
        // LateUpdate phase.
        kAfterLateUpdate = 38,
        kBeforeDirectorLateUpdate = 40,
        // The end of the frame, after the end-of-frame delayed calls.
        kEndOfFrame = 41,
        // Stays null here: the GUI repaint hook is `guiRepaint`.
        kGUIRepaint = 42,
        // The immediate-mode GUI: dispatch of its queued input events.
        kGUIProcessEvents = 43,
    };

    // Every entry but kRenderDisplay and kGUIRepaint, which stay null here.
    PlayerLoopHook entries[kEntryCount];
    PlayerLoopDisplayHook renderDisplay;
    PlayerLoopDisplayHook guiRepaint;
};

PlayerLoopHooks& GetPlayerLoopHooks();
