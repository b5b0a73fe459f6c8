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

    covane::String* get_text();
    // System.Byte[]
    covane::Array* get_bytes();
};

// KemraEngine.QualitySettings: the quality levels of the player settings.
struct QualitySettings : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.QualitySettings";

    // System.String[]
    static covane::Array* get_names();
    static int32_t GetQualityLevel();
    static void SetQualityLevel(int32_t index, bool applyExpensiveChanges);
};
}
