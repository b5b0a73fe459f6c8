#include "Runtime/Core/GlobalCallbacks.h"

// Every list has the same layout whatever its signature, so the record is
// exactly 41 lists.
static_assert(sizeof(GlobalCallbacks) == GlobalCallbacks::kListCount * sizeof(GlobalEventCallbacks));
static_assert(sizeof(CallbackArray<LogCallbackFunction>) == sizeof(GlobalEventCallbacks));

namespace
{
// Zero at load time: no constructor runs, so nothing can wipe registrations
// made by static initialisers that ran before this unit's.
constinit GlobalCallbacks s_Callbacks;
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    return s_Callbacks;
}

void ClearGlobalCallbacks()
{
    GlobalCallbacks& callbacks = s_Callbacks;
    callbacks.singleSceneLoaded.Clear();
    callbacks.audioAndAnimationNotify.Clear();
    callbacks.sceneWillUnload.Clear();
    callbacks.didUnloadScene.Clear();
    callbacks.preloadThreadStarted.Clear();
    callbacks.beforeSceneAwake.Clear();
    callbacks.afterSceneAwake.Clear();
    callbacks.unloadUnusedAssetsCollect.Clear();
    callbacks.unloadUnusedAssets.Clear();
    callbacks.unused9.Clear();
    callbacks.globalManagersLoaded.Clear();
    callbacks.gfxDeviceCreated.Clear();
    callbacks.engineGraphicsInitialized.Clear();
    callbacks.beforeManagersCleanup.Clear();
    callbacks.afterSceneObjectsCleanup.Clear();
    callbacks.unused15.Clear();
    callbacks.unused16.Clear();
    callbacks.unused17.Clear();
    callbacks.unused18.Clear();
    callbacks.pauseStateChanged.Clear();
    callbacks.playerShutdown.Clear();
    callbacks.unused21.Clear();
    callbacks.unused22.Clear();
    callbacks.renderFrame.Clear();
    callbacks.cameraRender.Clear();
    callbacks.cameraStandaloneRender.Clear();
    callbacks.cullingPostProcess.Clear();
    for (auto& list : callbacks.cullingKind)
        list.Clear();
    callbacks.logCallbacks.Clear();
    callbacks.activeSceneChanged.Clear();
    callbacks.gfxDeviceEvent.Clear();
}
