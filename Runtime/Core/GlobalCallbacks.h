#pragma once

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/LogAssert.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class GenericSlowGarbageCollector;
class Object;
struct CullResults;

// Called for every logged message, in registration order: the message, the
// stack trace meant for listeners, the message's type and whether the caller
// is the main thread.
typedef void (*LogCallbackFunction)(const char* message, const char* stackTrace, LogType type, bool isMainThread);

// The signatures of the global lists (the list names below say who raises them).
typedef void (*GlobalEventCallbackFunction)();
typedef void (*SceneHandleCallbackFunction)(int sceneHandle);
typedef void (*SceneAwakeCallbackFunction)(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode);
typedef void (*UnloadUnusedAssetsCollectCallbackFunction)(GenericSlowGarbageCollector& collector);
typedef void (*PauseStateCallbackFunction)(bool paused);
// `camera` is the camera being rendered.
typedef void (*CameraCallbackFunction)(Object& camera);
typedef void (*CullingPostProcessCallbackFunction)(CullResults& results);
// The visible renderers of one renderer kind, their count and the camera.
typedef void (*RendererKindCallbackFunction)(BaseRenderer* const* renderers, int count, Object& camera);
// The handles of the previous and the new active scene (0: none).
typedef void (*ActiveSceneChangedCallbackFunction)(int previousSceneHandle, int newSceneHandle);
typedef void (*GfxDeviceEventCallbackFunction)(int event);

typedef CallbackArray<GlobalEventCallbackFunction> GlobalEventCallbacks;

// The process-wide record of the engine's 41 global callback lists, in their
// fixed order. Constant-initialised and never cleared at run time, so static
// initialisers of any unit may register, whatever the link order.
// Thread safety: as CallbackArray; every list may be raised from any thread.
struct GlobalCallbacks
{
    GlobalEventCallbacks singleSceneLoaded;                                        // 0
    GlobalEventCallbacks audioAndAnimationNotify;                                  // 1
    CallbackArray<SceneHandleCallbackFunction> sceneWillUnload;                    // 2
    GlobalEventCallbacks didUnloadScene;                                           // 3
    GlobalEventCallbacks preloadThreadStarted;                                     // 4
    CallbackArray<SceneAwakeCallbackFunction> beforeSceneAwake;                    // 5
    CallbackArray<SceneAwakeCallbackFunction> afterSceneAwake;                     // 6
    CallbackArray<UnloadUnusedAssetsCollectCallbackFunction> unloadUnusedAssetsCollect; // 7
    GlobalEventCallbacks unloadUnusedAssets;                                       // 8
    GlobalEventCallbacks unused9;                                                  // 9
    GlobalEventCallbacks globalManagersLoaded;                                     // 10
    GlobalEventCallbacks gfxDeviceCreated;                                         // 11
    GlobalEventCallbacks engineGraphicsInitialized;                                // 12
    GlobalEventCallbacks beforeManagersCleanup;                                    // 13
    GlobalEventCallbacks afterSceneObjectsCleanup;                                 // 14
    GlobalEventCallbacks unused15;                                                 // 15
    GlobalEventCallbacks unused16;                                                 // 16
    GlobalEventCallbacks unused17;                                                 // 17
    GlobalEventCallbacks unused18;                                                 // 18
    CallbackArray<PauseStateCallbackFunction> pauseStateChanged;                   // 19
    GlobalEventCallbacks playerShutdown;                                           // 20
    GlobalEventCallbacks unused21;                                                 // 21
    GlobalEventCallbacks unused22;                                                 // 22
    GlobalEventCallbacks renderFrame;                                              // 23
    CallbackArray<CameraCallbackFunction> cameraRender;                            // 24
    CallbackArray<CameraCallbackFunction> cameraStandaloneRender;                  // 25
    CallbackArray<CullingPostProcessCallbackFunction> cullingPostProcess;          // 26
    // One list per renderer kind 0-10.
    CallbackArray<RendererKindCallbackFunction> cullingKind[11];                   // 27-37
    CallbackArray<LogCallbackFunction> logCallbacks;                               // 38
    CallbackArray<ActiveSceneChangedCallbackFunction> activeSceneChanged;          // 39
    CallbackArray<GfxDeviceEventCallbackFunction> gfxDeviceEvent;                  // 40

    static constexpr int kListCount = 41;

    static GlobalCallbacks& Get();
};

// Empties all 41 lists. For tests only: start-up never clears the record,
// since that would drop what static initialisers registered before it.
void ClearGlobalCallbacks();
