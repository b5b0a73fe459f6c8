#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.iOS.Device: the facts the shell derives from the hardware
// model identifier.
namespace KemraEngine::iOS
{
struct Device : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.iOS.Device";

    // The device generation number: 0 for a model the shell does not know
    // as a phone, pad or pod.
    static int32_t get_generation();
};
}
