/*
 * Brings the engine up in two halves around the creation of the graphics device, starts the first
 * scene and takes everything down again. The first half sets up files, classes, modules and hooks
 * and loads the start-up managers; the second adds jobs, built-in resources and the remaining
 * managers. Shutdown stops loading first, then destroys scene objects before managers, and drops
 * the persistent manager only after the engine and scripting. A flag shared by the graphics
 * start-up and the built-in resource clean-up lets each take effect once per cycle.
 */
#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/BackgroundJobQueue.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/LoadOperationGraphicsHooks.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DebuggerAttach.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/GlobalManagers.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/Managers/BuiltinResourceManager.h"
#include "Runtime/Player/Managers/PlayerClasses.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPlatformHooks.h"
#include "Runtime/Player/CameraPlayerHooks.h"
#include "Runtime/Player/SceneSwitchPlayerHooks.h"
#include "Runtime/Player/ScreenshotWriter.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderDeviceClientHooks.h"
#include "Runtime/Shaders/TimeShaderParams.h"
#include "Runtime/Text/ITextRendering.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"
#include "artifacts/generated/common/runtime/RegisterAllModules.h"

namespace
{
// Main thread only.
bool s_EngineGraphicsInitialized = false;

// Game objects, or every object, whose destruction the shutdown walks;
// collected by instance ID so that a destruction during the walk is seen.
void CollectInstanceIDs(int classID, InstanceIDArray& out)
{
    out.clear();
    Object::FindInstanceIDsOfClass(classID, out, true);
}

bool HasHideFlag4(const Object& object)
{
    // Tests one bit, whatever the others hold: flags of 5 give 4 and count as set, flags of 3 give
    // 0 and do not.
    return (object.GetHideFlags() & 4) != 0;
}

bool IsGameManagerObject(const Object& object)
{
    return object.IsDerivedFromClassID(GameManager::kClassID);
}

// Persistent objects are left for the later sweeps of CleanupGlobalManagers. With `skipHideFlag4`,
// flagged objects survive this pass as well.
void DestroyGameObjects(bool skipHideFlag4)
{
    InstanceIDArray ids;
    CollectInstanceIDs(GameObject::kClassID, ids);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        // An ID no longer resolves when an earlier destruction in this walk took its object along.
        if (object == nullptr || object->IsPersistent() || (skipHideFlag4 && HasHideFlag4(*object)))
            continue;
        DestroyObjectImmediate(object, false);
    }
}

// Destroys and frees, under the registry lock, every object that `keep`
// does not keep.
template<class Keep>
void DestroyAndFreeObjects(Keep keep)
{
    InstanceIDArray ids;
    CollectInstanceIDs(Object::kClassID, ids);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || keep(*object))
            continue;
        Object::DestroyAndFree(object);
    }
}

// An empty slot is skipped. The manager is made unpersistent while it is still alive, because its
// instance ID is read from it.
void DestroyManagerInSlot(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    if (manager == nullptr)
        return;
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 1);
    Object::DestroyAndFree(manager);
    // Cleared so that later lookups of this slot find null rather than the freed manager.
    SetManagerInContext(slot, nullptr);
}
}

void RemapBuiltinResourcePaths(const char* applicationFolder)
{
    // Needs the persistent manager to exist already and to be the path-name kind; the cast does
    // not check.
    PathNamePersistentManager& manager = static_cast<PathNamePersistentManager&>(GetPersistentManager());
    const EngineString resources = AppendPathName(applicationFolder != nullptr ? applicationFolder : "", "Data/kemra default resources");
    manager.SetPathRemap("library/kemra default resources", resources.c_str());
    EngineString extra("Resources/kemra_builtin_extra");
    EngineString lowered = extra;
    ToLowerInPlace(lowered);
    // The key is the lower-case spelling and the target the original one, so
    // "resources/kemra_builtin_extra" leads to "Resources/kemra_builtin_extra" even where file
    // names are case-sensitive.
    manager.SetPathRemap(lowered.c_str(), extra.c_str());
}

// The order matters: the main thread is recorded first, classes are registered before they are
// initialized, and the hook tables are in place before the screen manager is made and the class
// callbacks run.
bool InitializeEngine()
{
    SetCurrentThreadAsMainThread();
    StartBatchDeleteObjectsThread();
    RegisterAllClasses();
    InitializeAllClasses();
    CreateAsyncReadManager();
    MessageRegistry::Create();
    GetManagerContext().InitializeNames();
    TemporaryRenderTexturePool::Create();
    InitializeModules(&RegisterAllModules);
    InstallLoadOperationGraphicsHooks();
    InstallShaderDeviceClientHooks();
    InstallSceneSwitchPlayerHooks();
    InstallCameraPlayerHooks();
    InstallFrameRateBindingHooks();
    InstallAudioEffectProviderHooks();
    InstallHaloManagerHooks();
    // The platform hooks are read here, so the platform side must have installed them before the
    // engine starts.
    InitScreenManager(GetPlayerPlatformHooks().createScreenManager);
    CallClassInitializeCallbacks();
    return true;
}

// Each failure prints its reason and returns at once, without undoing the earlier steps. The
// persistent manager is created first because the remaps are stored in it.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    CheckAttachDebuggerVariable();
    SetCurrentDirectoryToDataFolder(dataFolder);
    CreatePersistentManager();
    RemapBuiltinResourcePaths(applicationFolder);

    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // Mounted ahead of the existence check and the manager load, the first reads of player data
    // here.
    GetVirtualFileSystem().MountPlayerDataArchive(dataFolder, AppendPathName(dataFolder, kPlayerDataArchiveFile).c_str());

    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalGameManagersFile).c_str()))
    {
        ConsolePrintf("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }

    // The answer is an error text; empty means success.
    const EngineString error = LoadStartupGlobalManagers(kGlobalGameManagersFile);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }

    // Listeners run only after a successful load, so they can rely on the start-up managers.
    GlobalCallbacks::Get().globalManagersLoaded.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", kKemraVersion);
    CreateJobSystem();
    Tesslar::InitializeGlobalMaximumLOD();
    CallClassPostInitializeCallbacks();
    MessageRegistry::Initialize();
    // The built-in resources and the default (error) shader, which lends
    // its runtime shader to every shader that fails; null while the player
    // data holds no built-in shaders.
    InitializeBuiltinResources();
    Shader::GetDefault();
    // Variants the project preloads are prepared now rather than mid-play.
    if (GraphicsSettings* graphics = GetGraphicsSettingsIfLoaded())
        graphics->WarmupPreloadedShaders();
    // Set before the callbacks, so a listener sees the graphics as initialized and a nested call
    // returns at once instead of starting over.
    s_EngineGraphicsInitialized = true;
    GlobalCallbacks::Get().engineGraphicsInitialized.Invoke();
    return true;
}

// Checks the device before loading the full set of managers, so an unsupported GPU ends the
// start-up before that work is done.
bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    // Empty when the device meets the requirement, otherwise the reason to print.
    const EngineString requirement = CheckGraphicsAPIRequirement(GetGraphicsCaps());
    if (!requirement.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", requirement.c_str());
        return false;
    }

    RunPlayerPlatformStep(GetPlayerPlatformHooks().reportHardware);

    const EngineString error = LoadAllGlobalManagers(kGlobalGameManagersFile, kGlobalGameManagersAssetsFile, 0xFFFFFFFFu);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }

    UpdateTimeShaderParams(-1.0f);
    return true;
}

LoadSceneOperation* PlayerLoadFirstScene(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.ClearPendingScenes();
    // The clock restarts before the load, so time spent in start-up is not carried into the first
    // scene.
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);

    // The scene of build index 0 is stored as "level0" with its shared assets.
    EngineString path;
    // Without build settings or with a scene count of 0 the path stays empty, and the load still
    // goes ahead by file name.
    if (BuildSettings* build = GetBuildSettingsIfLoaded())
    {
        if (build->GetSceneCount() > 0)
            path = build->GetScenes()[0];
    }
    const int kFirstSceneLoadMode = 2;
    if (asynchronous)
        return scenes.LoadSceneAsync(path.c_str(), kFirstSceneFile, kFirstSceneSharedAssetsFile, Hash128(), 0, kFirstSceneLoadMode,
            false, nullptr);
    scenes.LoadScene(path.c_str(), kFirstSceneFile, kFirstSceneSharedAssetsFile, Hash128(), 0, kFirstSceneLoadMode);
    return nullptr;
}

// Gives the scene manager a loaded, active scene before the first load begins. The load is
// synchronous, so it has finished when this returns.
void PlayerStartFirstScene()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    KemraScene* initial = scenes.CreateScene();
    initial->SetState(KemraScene::kLoaded);
    scenes.SetActiveScene(initial);
    PlayerLoadFirstScene(false);
}

void CleanupGlobalManagers()
{
    // Runs while scene objects and managers all still exist, the last moment listeners can use
    // them together.
    GlobalCallbacks::Get().beforeManagersCleanup.Invoke();
    // Unflagged game objects go first, then the flagged ones, both before any lock is taken.
    DestroyGameObjects(true);
    DestroyGameObjects(false);

    // The screenshot writer may log or touch objects, which takes the
    // registry lock: it must finish before the lock is held.
    StopScreenshotWriter();

    // Destroying the managers makes them unpersistent, which takes the
    // persistent manager's main lock: take it before the registry lock, in
    // the order loading takes them.
    PersistentManager* persistent = GetPersistentManagerPtr();
    // The same pointer decides the unlock at the end, so the lock and unlock stay matched when
    // there is no persistent manager.
    if (persistent != nullptr)
        persistent->GetMainLock().Lock();
    Object::LockRegistry();
    if (TextRendering::ITextRendering* text = GetITextRendering())
        text->FlushGenerators();
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->ReleaseAll();
    GrabPass::ResetGlobals();

    // The first sweep spares flagged objects and managers, the second only managers. The callback
    // between them therefore still finds flagged objects alive.
    DestroyAndFreeObjects([](const Object& object) { return HasHideFlag4(object) || IsGameManagerObject(object); });
    GlobalCallbacks::Get().afterSceneObjectsCleanup.Invoke();
    DestroyAndFreeObjects([](const Object& object) { return IsGameManagerObject(object); });

    // The loop stops at slot 1, so the player settings can still be looked up while the other
    // managers are destroyed.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
        DestroyManagerInSlot(slot);
    DestroyManagerInSlot(kPlayerSettings);
    // Keeps nothing: this takes whatever the sweeps spared, such as managers that sit in no slot.
    DestroyAndFreeObjects([](const Object&) { return false; });
    // Materials would drop their built property sheets here; none are left.
    Object::UnlockRegistry();
    if (persistent != nullptr)
        persistent->GetMainLock().Unlock();
}

void CleanupBuiltinResources()
{
    // Does nothing unless the graphics start-up completed. Clearing the flag below makes a second
    // call harmless and lets a later start-up run in full.
    if (!s_EngineGraphicsInitialized)
        return;
    CleanupBuiltinResourceTable();
    Shader::CleanupDefaultShader();
    s_EngineGraphicsInitialized = false;
}

void CleanupEngine()
{
    // Plug-ins hear of the shutdown before anything is torn down; without a device there is
    // nothing to issue the event through.
    if (IsGfxDevicePresent())
        GetGfxDevice().IssuePluginEvent(kGfxDevicePluginShutdownEvent);
    CleanupGlobalManagers();
    CallClassCleanupCallbacks();
    CleanupModules(&RegisterAllModules);
    TemporaryRenderTexturePool::Destroy();
    CleanupBuiltinResources();
    // Stopped only after the objects and built-in resources are gone, so the thread is there for
    // all of their destruction.
    StopBatchDeleteObjectsThread();
    // Asks only for an existing queue, so shutting down does not create one.
    if (BackgroundJobQueue* background = GetMainThreadQueueIfCreated())
        background->Shutdown();
    DestroyJobSystem();
    ReleaseScreenManager();
}

bool PlayerCleanup(bool forceQuit)
{
    // Sets the state directly, so no pause callbacks are sent; quit handlers and shutdown
    // listeners already read the player as paused.
    PlayerSetRunState(kPlayerPaused);
    PlayerAskQuit(forceQuit);
    GlobalCallbacks::Get().playerShutdown.Invoke();
    // The loading thread stops before anything it loads into is freed.
    DestroyPreloadManager();
    // Follows the quit messages and shutdown callbacks, so preferences changed by their handlers
    // are written too.
    PlayerPrefsSync();
    CleanupEngine();
    CleanupScripting();
    const PlayerPlatformHooks& platform = GetPlayerPlatformHooks();
    RunPlayerPlatformStep(platform.resetInput);
    // Must follow CleanupEngine, which still uses the persistent manager to make the managers
    // unpersistent.
    CleanupPersistentManager();
    RunPlayerPlatformStep(platform.releaseHardwareReport);
    return true;
}
