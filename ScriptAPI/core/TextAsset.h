#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.TextAsset: a text or binary file of the player data (language
// files, configuration tables) as scripts read it.
namespace KemraEngine
{
struct TextAsset : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.TextAsset";

    // The data up to its first zero byte, as UTF-8.
    covane::String* get_text();
    // System.Byte[]: a copy of all the data.
    covane::Array* get_bytes();
    // The text.
    covane::String* ToString();
};

enum class ColorSpace : int32_t
{
    Gamma = 0,
    Linear = 1,
};

// KemraEngine.QualitySettings: the quality levels of the player settings.
struct QualitySettings : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.QualitySettings";

    // System.String[]
    static covane::Array* get_names();
    static int32_t GetQualityLevel();
    // The index clamped to the levels, made current and kept in the
    // preference "KemraGraphicsQuality"; the expensive settings are applied
    // only when asked.
    static void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
    static void SetQualityLevelApplied(int32_t index) { SetQualityLevel(index, true); }
    // Linear when the player settings ask for it and the device can, else Gamma.
    static ColorSpace get_activeColorSpace();
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::ColorSpace, "KemraEngine.ColorSpace")
