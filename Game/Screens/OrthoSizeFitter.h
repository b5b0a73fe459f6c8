#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/Camera.h"

// Sizes the orthographic camera on its object so that the view shows
// `targetWidth` world units across at the screen's aspect.
struct OrthoSizeFitter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "OrthoSizeFitter";

    KemraEngine::Ref<KemraEngine::Camera> targetCamera;
    float targetWidth;

    // The size becomes the integer half of the integer height; the camera is
    // written only on a difference. Nothing while a screen side is 0 (a
    // minimised window), whose aspect would make the size 0 or huge.
    void Fit();
    void Start() { Fit(); }
};
