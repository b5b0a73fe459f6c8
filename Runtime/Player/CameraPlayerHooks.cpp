/*
 * Gives the cameras plain functions that read player state, handed over as one constant table of
 * function pointers. The managers are not cached: a getter fetches its manager again on each call
 * and answers with a fixed fallback while it is absent, so a camera may ask before the managers
 * are loaded. The GPU skinning setting travels by a separate table, which other modules also fill.
 */
#include "Runtime/Player/CameraPlayerHooks.h"

#include "Classes/Kemra/KemraApplication.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GI/GIRealtimeDebug.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Particles/IParticleSystem.h"
#include "Runtime/Player/Managers/PlayerSettings.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
// The answer while no player settings exist.
constexpr int kForwardPath = 1;

// This player renders with the mobile path setting.
int DefaultRenderingPath()
{
    const PlayerSettings* settings = GetPlayerSettings2();
    return settings != nullptr ? settings->GetMobileRenderingPath() : kForwardPath;
}

// The main display is always there, also before the shell connected it.
unsigned DisplayCount()
{
    const unsigned count = KemraGetDisplayCount();
    return count != 0 ? count : 1u;
}

bool DisplayRenderingSize(int display, int& width, int& height)
{
    // On false, width and height stay as the caller left them, so the result must be tested before
    // they are used.
    const KemraDisplayResolution* resolution = KemraGetDisplaySystemResolution(display);
    if (resolution == nullptr)
        return false;
    width = resolution->width;
    height = resolution->height;
    return true;
}

// The script camera class's static callbacks, while scripting runs.
void FireScriptCallback(int callback, Camera& camera)
{
    // Tested first, so the common classes are not asked for before scripting exists.
    if (GetScriptingManager2() == nullptr)
        return;
    CommonScriptingClasses& classes = GetCommonScriptingClasses();
    // Values other than the two named here select fireOnPostRender.
    const ScriptingMethod& method = callback == kCameraFireOnPreCull     ? classes.fireOnPreCull
                                    : callback == kCameraFireOnPreRender ? classes.fireOnPreRender
                                                                         : classes.fireOnPostRender;
    if (!method.IsNull())
        CallScriptMethodWithObject(method, &camera);
}

// Zero, not an infinite rate, stands for a missing time manager.
float InvDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

double RealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
}

float DeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// Null without render settings, so the caller has to test the pointer.
const float* AmbientProbe()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientProbeInUse().sh : nullptr;
}

void FinishPendingParticleWork()
{
    if (IParticleSystem* particles = GetIParticleSystem())
        particles->SyncJobs();
}

bool GPUSkinningEnabled()
{
    const PlayerSettings* settings = GetPlayerSettings2();
    return settings != nullptr && settings->gpuSkinning;
}

// The debug view's state exists from runtime initialisation on.
void GIRealtimeCameraStep()
{
    if (!HasGIRealtimeState())
        return;
    const TimeManager* time = GetTimeManagerPtr();
    GIRealtimeCameraUpdate(GetGIRealtimeState(), time != nullptr ? time->GetRealtimeSinceStartup() : 0.0);
}

// The entries are matched to the fields by position. InvDeltaTime and DeltaTime have the same
// signature, so swapping them would still compile.
const CameraHooks kCameraHooks = {&DefaultRenderingPath, &DisplayCount, &DisplayRenderingSize, &FireScriptCallback,
    &InvDeltaTime, &AmbientProbe, &FinishPendingParticleWork, &GetIVRDevice,
    &RealtimeSinceStartup, &DeltaTime, &GIRealtimeCameraStep};
}

void InstallCameraPlayerHooks()
{
    SetCameraHooks(&kCameraHooks);
    // The skinned renderers read the player's GPU skinning setting; the
    // animation and physics modules fill the rest of their hooks.
    SkinnedMeshRendererHooks skinning = GetSkinnedMeshRendererHooks();
    // Only this field of the current table is changed. Starting from an empty table would drop
    // hooks that other modules have already set.
    skinning.gpuSkinningEnabled = &GPUSkinningEnabled;
    SetSkinnedMeshRendererHooks(&skinning);
}
