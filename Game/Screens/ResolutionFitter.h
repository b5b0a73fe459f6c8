#pragma once

#include "Game/GameAssembly.h"

// What the game knows of its screen: the size in pixels (the engine's) and
// the factor by which it lowers the rendering resolution (1 unless lowered).
// As a component it re-applies that resolution on its first frame and hides
// its parent object on its third.
struct ResolutionFitter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ResolutionFitter";
    static constexpr const char* kLogFormat = "ResolutionFitter: %d x %d / %g";

    int32_t frameCount;

    static float resolutionDivisor;
    static ResolutionFitter* Instance;

    static int32_t GetScreenWidth();
    static int32_t GetScreenHeight();
    // The integer parts of the screen's sides over `divisor`, full screen.
    static void SetScaledResolution(float divisor);

    void RegisterAndHide();
    void FrameStep();
    void ApplySetting(int32_t) {}
    // Registers only: hiding the parent here would hide the fitter with it
    // before its first frame, and the resolution would never be applied.
    void Start() { Instance = this; }
    void Update() { FrameStep(); }
};
