#pragma once

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.Screen: the size of the screen in pixels, through its
// internal calls.
namespace KemraEngine
{
struct Screen : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Screen";

    static int32_t get_width();
    static int32_t get_height();
    // Dots per inch; 0 when unknown.
    static float get_dpi();
};
}
