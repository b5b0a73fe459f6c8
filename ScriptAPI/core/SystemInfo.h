#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
// A render texture's pixel format, 0 to 21. Only its type is declared here;
// the texture family names the values.
enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    // The device's default colour format.
    Default = 7,
};

// KemraEngine.SystemInfo: the device and its graphics, as the platform side
// and the graphics capabilities report them.
struct SystemInfo : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SystemInfo";

    // The system's name and version joined by one space.
    static covane::String* get_operatingSystem();
    // The processor architecture, or "UNKNOWN".
    static covane::String* get_processorType();
    static int32_t get_processorCount();
    // Megabytes.
    static int32_t get_systemMemorySize();
    static int32_t get_graphicsMemorySize();
    static covane::String* get_graphicsDeviceName();
    static covane::String* get_graphicsDeviceVendor();
    static int32_t get_graphicsDeviceID();
    static int32_t get_graphicsDeviceVendorID();
    static covane::String* get_graphicsDeviceVersion();
    static int32_t get_graphicsShaderLevel();
    static bool get_supportsRenderTextures();
    // Render textures and some non-power-of-two support for them.
    static bool get_supportsImageEffects();
    // A format outside 0 to 21 raises ArgumentException; false for every
    // format without render textures.
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static covane::String* get_deviceUniqueIdentifier();
    static covane::String* get_deviceModel();
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::RenderTextureFormat, "KemraEngine.RenderTextureFormat")
