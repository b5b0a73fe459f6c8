/*
 * Forwards the device generation query to the engine through one internal call, and registers the
 * Device class with its single static method, which needs no instance.
 */
#include "ScriptAPI/core/Device.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine::iOS
{
int32_t Device::get_generation()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.iOS.Device::get_generation", int32_t())();
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(Device, get_generation, kMethodPublic | kMethodStatic)};
KEMRA_ENGINE_CLASS(Device, WithMethods(DeclareEngineClass("KemraEngine.iOS", "Device", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Device)), kMethods))
}
}
