#pragma once

#include "Game/GameAssembly.h"

struct UISlider;
struct UIWidget;

// Tints a widget along a list of colours as the slider on its object moves
// (by default red, yellow, green from 0 to 1), keeping the widget's alpha.
struct UISliderColors : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISliderColors";

    KemraEngine::Ref<UIWidget> tintTarget;
    // KemraEngine.Color[].
    covane::Array* colors;
    KemraEngine::Ref<UISlider> slider;

    void Construct();
    void Start();
    void Update();
};
