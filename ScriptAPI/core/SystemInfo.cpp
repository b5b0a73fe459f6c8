/*
 * Passes script queries about the device and its graphics straight to the engine's internal calls
 * and registers the class so scripts can find it. No state or cached answer is kept here, so each
 * query crosses into the engine again. The getters come from one macro, and the table further down
 * publishes the same members to the script runtime; a new query needs a line in both.
 */
#include "ScriptAPI/core/SystemInfo.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

// The member name is pasted into the lookup key, so get_processorCount asks for
// "KemraEngine.SystemInfo::get_processorCount()". Renaming a getter therefore also changes which
// internal call it reaches.
#define SYSTEM_INFO_GETTER(Result, member)                                               \
    Result SystemInfo::member()                                                          \
    {                                                                                    \
        return KEMRA_INTERNAL_CALL("KemraEngine.SystemInfo::" #member "()", Result())(); \
    }
SYSTEM_INFO_GETTER(String*, get_operatingSystem)
SYSTEM_INFO_GETTER(String*, get_processorType)
SYSTEM_INFO_GETTER(int32_t, get_processorCount)
SYSTEM_INFO_GETTER(int32_t, get_systemMemorySize)
SYSTEM_INFO_GETTER(int32_t, get_graphicsMemorySize)
SYSTEM_INFO_GETTER(String*, get_graphicsDeviceName)
SYSTEM_INFO_GETTER(String*, get_graphicsDeviceVendor)
SYSTEM_INFO_GETTER(int32_t, get_graphicsDeviceID)
SYSTEM_INFO_GETTER(int32_t, get_graphicsDeviceVendorID)
SYSTEM_INFO_GETTER(String*, get_graphicsDeviceVersion)
SYSTEM_INFO_GETTER(int32_t, get_graphicsShaderLevel)
SYSTEM_INFO_GETTER(bool, get_supportsRenderTextures)
SYSTEM_INFO_GETTER(bool, get_supportsImageEffects)
SYSTEM_INFO_GETTER(String*, get_deviceUniqueIdentifier)
SYSTEM_INFO_GETTER(String*, get_deviceModel)
#undef SYSTEM_INFO_GETTER

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
{
    // The key names the script enum while the call carries its int32_t value. No range check is
    // made here; the format goes on as given.
    return KEMRA_INTERNAL_CALL("KemraEngine.SystemInfo::SupportsRenderTextureFormat(KemraEngine.RenderTextureFormat)",
        bool(int32_t))(
        static_cast<int32_t>(format));
}

namespace
{
// One flag set serves the whole table, since these members take no instance.
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(SystemInfo, get_operatingSystem, kStatic),
    COVANE_METHOD(SystemInfo, get_processorType, kStatic),
    COVANE_METHOD(SystemInfo, get_processorCount, kStatic),
    COVANE_METHOD(SystemInfo, get_systemMemorySize, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsMemorySize, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsDeviceName, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsDeviceVendor, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsDeviceID, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsDeviceVendorID, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsDeviceVersion, kStatic),
    COVANE_METHOD(SystemInfo, get_graphicsShaderLevel, kStatic),
    COVANE_METHOD(SystemInfo, get_supportsRenderTextures, kStatic),
    COVANE_METHOD(SystemInfo, get_supportsImageEffects, kStatic),
    COVANE_METHOD(SystemInfo, SupportsRenderTextureFormat, kStatic),
    COVANE_METHOD(SystemInfo, get_deviceUniqueIdentifier, kStatic),
    COVANE_METHOD(SystemInfo, get_deviceModel, kStatic),
};
// The "KemraEngine" and "SystemInfo" texts together form the name held in kScriptTypeName, so they
// have to change together.
KEMRA_ENGINE_CLASS(SystemInfo, WithMethods(DeclareEngineClass("KemraEngine", "SystemInfo", "System.Object",
    kTypePublic | kTypeSealed, sizeof(SystemInfo)), kMethods))
KEMRA_ENGINE_ENUM(RenderTextureFormatEnum, "KemraEngine", "RenderTextureFormat")
}
}
