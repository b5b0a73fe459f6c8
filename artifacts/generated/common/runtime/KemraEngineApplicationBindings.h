#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/ApplicationBindingHooks.h"
#include "artifacts/generated/common/runtime/SystemInfoBindingHooks.h"

// Natives of KemraEngine.Application (quit, play state, paths, frame rate),
// KemraEngine.SystemInfo, KemraEngine.Screen and KemraEngine.QualitySettings.
// All are static, run on the main thread and raise nothing except
// SupportsRenderTextureFormat. The device's graphics facts come from the
// capabilities record; the rest of the device's facts and the target frame
// rate from the layers above, through their seams.

// Sets only the input manager's quit request; the shell ends the
// application after the frame in which it sees it.
void Application_CUSTOM_Quit();
bool Application_Get_Custom_PropIsPlaying();
bool Application_Get_Custom_PropIsEditor();
// The documents folder, created when missing; "" when the platform has none.
ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath();
ScriptingStringPtr Application_Get_Custom_PropDataPath();
int32_t Application_Get_Custom_PropTargetFrameRate();
// Unclamped: the shell clamps when it derives its tick interval.
void Application_Set_Custom_PropTargetFrameRate(int32_t value);

ScriptingStringPtr SystemInfo_Get_Custom_PropOperatingSystem();
ScriptingStringPtr SystemInfo_Get_Custom_PropProcessorType();
int32_t SystemInfo_Get_Custom_PropProcessorCount();
int32_t SystemInfo_Get_Custom_PropSystemMemorySize();
// The capabilities' video memory, truncated toward zero.
int32_t SystemInfo_Get_Custom_PropGraphicsMemorySize();
ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceName();
ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVendor();
int32_t SystemInfo_Get_Custom_PropGraphicsDeviceID();
int32_t SystemInfo_Get_Custom_PropGraphicsDeviceVendorID();
ScriptingStringPtr SystemInfo_Get_Custom_PropGraphicsDeviceVersion();
int32_t SystemInfo_Get_Custom_PropGraphicsShaderLevel();
bool SystemInfo_Get_Custom_PropSupportsRenderTextures();
// Render textures and some non-power-of-two support for them.
bool SystemInfo_Get_Custom_PropSupportsImageEffects();
// A format outside 0..21 (taken unsigned) raises ArgumentException; false
// for every format without render textures.
bool SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format);
ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceUniqueIdentifier();
ScriptingStringPtr SystemInfo_Get_Custom_PropDeviceModel();

// The script's Resolution record.
struct ScriptResolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};
static_assert(sizeof(ScriptResolution) == 12, "the script's Resolution is three ints");

// Through the screen manager's virtual operations; without a screen manager
// the headless screen's answers.
void Screen_Get_Custom_PropCurrentResolution(ScriptResolution* value);
void Screen_CUSTOM_SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
int32_t Screen_Get_Custom_PropWidth();
int32_t Screen_Get_Custom_PropHeight();
float Screen_Get_Custom_PropDpi();

// The level names in level order (empty without quality settings).
ScriptingArrayPtr QualitySettings_Get_Custom_PropNames();
int32_t QualitySettings_CUSTOM_GetQualityLevel();
// Clamped by the quality settings, which store and apply the level.
void QualitySettings_CUSTOM_SetQualityLevel(int32_t index, bool applyExpensiveChanges);
// 0 gamma, 1 linear: the player settings' space where the device reads and writes sRGB.
int32_t QualitySettings_Get_Custom_PropActiveColorSpace();
