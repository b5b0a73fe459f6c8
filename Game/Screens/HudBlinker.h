#pragma once

#include "Game/UIKit/UIWidget.h"

// Blinks a widget four times at `interval` steps each time it is enabled,
// ending with the alpha it started with.
struct HudBlinker : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "HudBlinker";
    static constexpr int32_t kFlips = 4;

    KemraEngine::Ref<UIWidget> widget;
    float timer;
    float interval;
    int32_t blinks;

    void Construct() { interval = 0.7f; }
    void Update();
};
