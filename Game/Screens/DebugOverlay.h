#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Application.h"

// An editor-only guide of the reference resolutions: for each one a corner
// mark and its size, and the current screen size at the top left. It draws
// on the editor platforms only.
struct DebugOverlay : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "DebugOverlay";
    static constexpr const char* kSeparator = "x";
    static constexpr int32_t kResolutionCount = 12;

    void OnGUI() { DrawGuide(); }
    void DrawGuide();
    // The guide as drawn on `platform`.
    void DrawGuideOn(KemraEngine::RuntimePlatform platform);
};
