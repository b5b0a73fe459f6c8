/*
 * Answers the scripts' questions about the application, device, screen and quality level, and
 * passes their few requests on. Facts come from three kinds of source: hook tables filled by the
 * layers above, the graphics capabilities record, and the engine's managers. A missing hook,
 * screen manager or quality settings object yields a neutral answer or drops the request instead
 * of raising. The sources are asked anew on each call, so hooks or managers installed later take
 * effect at once.
 */
#include "artifacts/generated/common/runtime/KemraEngineApplicationBindings.h"

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Files/DirectoryUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/PlayerSettings.h"

KEMRA_DEFINE_HOOKS(ApplicationBindingHooks)

namespace
{
// constinit has the slot initialized at compile time, so it is ready even for code that runs
// during another file's static initialization.
constinit HookSlot<SystemInfoBindingHooks> s_SystemInfoHooks;

// The platform's texts may be missing; scripts never see a null string.
ScriptingStringPtr PlatformText(const char* (*get)())
{
    // Two cases fall together here: no hook is installed, or the hook answers null. Both become
    // "".
    const char* text = get != nullptr ? get() : nullptr;
    return ScriptingStringNew(text != nullptr ? text : "");
}

// A missing hook gives 0, which a script can't tell from a hook that really answers 0.
int PlatformNumber(int (*get)())
{
    return get != nullptr ? get() : 0;
}

// Scripts may ask for the screen before the engine made one (and after it
// let it go): the headless screen answers then.
const ScreenManager& Screen()
{
    // The manager is looked up on each call and not kept, so the answers move between the real and
    // the headless screen as the manager comes and goes.
    if (const ScreenManager* screen = GetScreenManagerPtr())
        return *screen;
    // Built only when a call first finds no screen manager, then kept until the program ends, so
    // the returned reference stays valid.
    static const HeadlessScreenManager s_Headless;
    return s_Headless;
}

// May return null, which each caller tests. The cast is unchecked and relies on the
// kQualitySettings slot holding a QualitySettings object.
QualitySettings* Quality()
{
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(kQualitySettings));
}
}

void SetSystemInfoBindingHooks(const SystemInfoBindingHooks* hooks)
{
    s_SystemInfoHooks.Set(hooks);
}

// Returns a reference, so callers test the single members for null and not the table itself.
const SystemInfoBindingHooks& GetSystemInfoBindingHooks()
{
    return s_SystemInfoHooks.Get();
}

void Application_CUSTOM_Quit()
{
    // Without an input manager the request is dropped; it is not remembered for a manager made
    // later.
    if (InputManager* input = GetInputManagerPtr())
        input->SetShouldQuit(true);
}

bool Application_Get_Custom_PropIsPlaying()
{
    return IsWorldPlaying();
}

bool Application_Get_Custom_PropIsEditor()
{
    // A constant, so script branches for the editor are not taken in this runtime.
    return false;
}

ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath()
{
    return ScriptingStringNew(GetPersistentDataPath().c_str());
}

ScriptingStringPtr Application_Get_Custom_PropDataPath()
{
    // The path is read through the local file handler, which must therefore be in place before a
    // script asks.
    return ScriptingStringNew(GetVirtualFileSystem().GetLocalHandler()->GetDataPath().c_str());
}

int32_t Application_Get_Custom_PropTargetFrameRate()
{
    const ApplicationBindingHooks& hooks = GetApplicationBindingHooks();
    // The fallback is -1 and not the 0 that PlatformNumber gives, so the hook is tested here
    // directly.
    return hooks.getTargetFrameRate != nullptr ? hooks.getTargetFrameRate() : -1;
}

void Application_Set_Custom_PropTargetFrameRate(int32_t value)
{
    const ApplicationBindingHooks& hooks = GetApplicationBindingHooks();
    if (hooks.setTargetFrameRate != nullptr)
        hooks.setTargetFrameRate(value);
}

ScriptingStringPtr SystemInfo_Get_Custom_PropOperatingSystem()
{
    return PlatformText(GetSystemInfoBindingHooks().getOperatingSystem);
}

ScriptingStringPtr SystemInfo_Get_Custom_PropProcessorType()
{
    return PlatformText(GetSystemInfoBindingHooks().getProcessorType);
}

int32_t SystemInfo_Get_Custom_PropProcessorCount()
{
    return PlatformNumber(GetSystemInfoBindingHooks().getProcessorCount);
}

int32_t SystemInfo_Get_Custom_PropSystemMemorySize()
{
    return PlatformNumber(GetSystemInfoBindingHooks().getSystemMemoryMB);
}

int32_t SystemInfo_Get_Custom_PropGraphicsMemorySize()
{
    return (int32_t)GetGraphicsCaps().videoMemoryMB;
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceName()
{
    return ScriptingStringNew(GetGraphicsCaps().rendererString.c_str());
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVendor()
{
    return ScriptingStringNew(GetGraphicsCaps().vendorString.c_str());
}

int32_t SystemInfo_Get_Custom_PropGraphicsDeviceID()
{
    return GetGraphicsCaps().rendererID;
}

int32_t SystemInfo_Get_Custom_PropGraphicsDeviceVendorID()
{
    return GetGraphicsCaps().vendorID;
}

ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVersion()
{
    return ScriptingStringNew(GetGraphicsCaps().versionString.c_str());
}

int32_t SystemInfo_Get_Custom_PropGraphicsShaderLevel()
{
    return GetGraphicsCaps().shaderCaps;
}

bool SystemInfo_Get_Custom_PropSupportsRenderTextures()
{
    return GetGraphicsCaps().hasRenderToTexture;
}

bool SystemInfo_Get_Custom_PropSupportsImageEffects()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Both conditions count: a device with render textures but an npotRT of 0 answers false.
    return caps.hasRenderToTexture && caps.npotRT > 0;
}

bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format)
{
    // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails like
    // any value past the last format. The test must come first, because the format subscripts the
    // capabilities table below.
    if ((uint32_t)format >= (uint32_t)kRenderTextureFormatCount)
        RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The table is consulted only when the device has render textures at all, so its entries don't
    // matter without them.
    return caps.hasRenderToTexture && caps.supportsRenderTextureFormat[format];
}

ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceUniqueIdentifier()
{
    return PlatformText(GetSystemInfoBindingHooks().getDeviceUniqueIdentifier);
}

ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceModel()
{
    return PlatformText(GetSystemInfoBindingHooks().getDeviceModel);
}

void Screen_Get_Custom_PropCurrentResolution(ScriptResolution* value)
{
    // The fields are copied one by one into the script's own record, so the engine's Resolution
    // type may change its layout without affecting scripts. The caller supplies the storage and it
    // must not be null.
    const ScreenManager::Resolution resolution = Screen().GetCurrentResolution();
    *value = ScriptResolution{resolution.width, resolution.height, resolution.refreshRate};
}

void Screen_CUSTOM_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    // Asks for the manager itself and not Screen(), whose result is const and may be the headless
    // stand-by; without a manager the request is dropped.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullscreen, preferredRefreshRate);
}

int32_t Screen_Get_Custom_PropWidth()
{
    return Screen().GetWidth();
}

int32_t Screen_Get_Custom_PropHeight()
{
    return Screen().GetHeight();
}

float Screen_Get_Custom_PropDpi()
{
    return Screen().GetDPI();
}

ScriptingArrayPtr QualitySettings_Get_Custom_PropNames()
{
    const QualitySettings* quality = Quality();
    // Without quality settings the script gets an array of length zero, not null, so it can loop
    // over it untested.
    return StringVectorToScriptingArray(quality != nullptr ? quality->GetNames() : EngineStringArray());
}

int32_t QualitySettings_CUSTOM_GetQualityLevel()
{
    const QualitySettings* quality = Quality();
    // 0 is also the index of the first level, so this answer alone doesn't show that the quality
    // settings are missing; the empty name list does.
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}

void QualitySettings_CUSTOM_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* quality = Quality())
        quality->SetCurrentIndex(index, applyExpensiveChanges);
}

int32_t QualitySettings_Get_Custom_PropActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings2();
    // Without player settings the answer is 0, the gamma space.
    return settings != nullptr ? settings->GetDesiredColorSpace() : 0;
}
