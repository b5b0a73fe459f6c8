/*
 * Connects the scene code to the player's managers, audio, device and platform through three hook
 * tables. Each small function adapts one manager or module call to a plain function pointer, and
 * most of them tolerate a manager that is not there. InitializeEngine installs the tables once,
 * before any scene is loaded.
 */
#include "Runtime/Player/SceneSwitchPlayerHooks.h"

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Camera/CullingScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Objects/PostLoadCleanupHooks.h"
#include "Runtime/Objects/SceneListHooks.h"
#include "Runtime/Player/Managers/AssetBundleManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerPlatformHooks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SceneSwitchHooks.h"

namespace
{
void NotifyAudioOfSceneChange()
{
    if (IAudio* audio = GetIAudio())
        audio->OnSceneChange();
}

void ResetLevelLoadTime()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetLevelLoadTime();
}

// Zero before the build settings are loaded, so a loop over the scenes simply does not run.
int GetBuildSceneCount()
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    return build != nullptr ? build->GetSceneCount() : 0;
}

// The index is not checked: with three scenes only 0 to 2 are valid, and the build settings must
// be loaded.
const char* GetBuildScenePath(int index)
{
    return GetBuildSettings().GetScenes()[index].c_str();
}

const char* GetBuildLevelFileName(int index)
{
    return GetBuildSettings().GetLevelFileName(index).c_str();
}

int GetBuildSceneIndexByName(const char* name)
{
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    // Missing build settings answer -1.
    return build != nullptr ? build->GetSceneIndexByName(name) : -1;
}

bool IsPersistentExternalStream(const char* path)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr && persistent->IsExternalStream(path);
}

void ReleaseUnusedTemporaryRenderTextures()
{
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->GarbageCollect(0);
}

void InvalidateDeviceState()
{
    GetGfxDevice().InvalidateState();
}

void ApplyQualitySettings()
{
    if (QualitySettings* quality = static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettings)))
        quality->ApplySettings(-1);
}

void HidePlatformKeyboard()
{
    // The platform hooks are looked up at each call, so a replaced table takes effect; a null
    // member does nothing.
    RunPlayerPlatformStep(GetPlayerPlatformHooks().hideKeyboard);
}

// Entries are matched by position, so their order must follow the struct's members; swapping two
// of the same type would still compile.
const SceneSwitchHooks kSwitchHooks = {&NotifyAudioOfSceneChange, &ResetLevelLoadTime, &HidePlatformKeyboard};
std::string GetScenePathForLoadedBundle(const char* sceneName)
{
    return GetAssetBundleManager().GetScenePathForBundle(sceneName);
}

void CollectLoadedBundleDependencies(const std::vector<EngineString>& dependencies, dynamic_array<int32_t>& instanceIDs)
{
    GetAssetBundleManager().CollectDependencies(nullptr, dependencies, false, instanceIDs);
}

const SceneListHooks kListHooks = {&GetBuildSceneCount, &GetBuildScenePath, &GetBuildLevelFileName,
    &GetBuildSceneIndexByName, &IsPersistentExternalStream, &GetScenePathForLoadedBundle,
    &CollectLoadedBundleDependencies};
const PostLoadCleanupHooks kCleanupHooks = {&ReleaseUnusedTemporaryRenderTextures, &InvalidateDeviceState,
    &UpdateRenderersBeforeCulling, &ApplyQualitySettings};
}

// Passes pointers to constants with static storage, so the tables stay valid for the whole run.
void InstallSceneSwitchPlayerHooks()
{
    SetSceneSwitchHooks(&kSwitchHooks);
    SetSceneListHooks(&kListHooks);
    SetPostLoadCleanupHooks(&kCleanupHooks);
}
