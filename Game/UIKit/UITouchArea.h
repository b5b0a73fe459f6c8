#pragma once

#include "Game/GameAssembly.h"

// The run's invisible touch surface: the press, drags and release that the
// event camera reports on its collider go to the touch and tilt input as a
// touch-down, touch-moves and a touch-up at positions relative to the press
// point (the summed drags), in screen pixels.
struct UITouchArea : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UITouchArea";

    KemraEngine::Vector2 dragOffset;

    void Start();
    void OnPress(bool isPressed);
    void OnDrag(KemraEngine::Vector2 delta);
};
