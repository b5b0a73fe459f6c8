#pragma once

#include "Game/UIKit/UILabel.h"

// Shows the frame rate, rebuilt once per `interval` of real time: red below
// 10, yellow below 30, green otherwise.
struct FrameRateLabel : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "FrameRateLabel";
    static constexpr const char* kFormat = "%.0f FPS";

    float interval;
    int32_t frames;
    float lastTime;
    KemraEngine::Ref<UILabel> label;

    void Construct() { interval = 0.5f; }
    void Start();
    void Update();
    // Start and Update at the real time `now`.
    void StartAt(float now);
    void UpdateAt(float now);
};
