#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIWidget.h"

// The animated sprite the HUD pools: after an optional delay it moves with a
// velocity (and gravity), spins about z, scales towards a target and fades,
// for `duration` seconds; then it parks out of view and switches itself off
// two frames later. It is free for the pool while the component is disabled.
struct TransformAnimator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TransformAnimator";
    static constexpr float kDefaultGravity = 1500.0f;
    static constexpr float kParkedHeight = 10000.0f;
    static constexpr int32_t kHideFrames = 2;

    KemraEngine::Ref<UIWidget> widget;
    KemraEngine::Vector3 velocity;
    KemraEngine::Vector3 targetScale;
    bool gravityOn;
    float duration;
    float spin;
    // 0 colour untouched, 1 alpha rises to 1, 2 alpha falls to 0.
    int32_t fadeMode;
    float delay;
    int32_t hideCountdown;
    float gravity;
    float elapsed;
    KemraEngine::Vector3 startScale;
    float startAlpha;
    // The widget's depth when the pool made the sprite: throws draw one
    // step below it, however often the sprite is reused.
    int32_t baseDepth;

    void Init();
    void Reset();
    void Play();
    void Hide();
    void Update() { Step(); }
    // One frame of the motion at the game's frame time.
    void Step();
    // The same over `dt` seconds.
    void StepBy(float dt);

private:
    KemraEngine::Transform* Own() { return static_cast<KemraEngine::Transform*>(get_transform()); }
    void SetWidgetEnabled(bool enabled);
};
