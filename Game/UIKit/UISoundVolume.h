#pragma once

#include "Game/GameAssembly.h"

struct UISlider;

// Ties the slider on its object to the global sound volume: the slider
// shows the stored volume on awake and its changes are stored.
struct UISoundVolume : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISoundVolume";

    KemraEngine::Ref<UISlider> slider;

    void Awake();
    // The slider's change message.
    void OnSliderValue(float value);
};
