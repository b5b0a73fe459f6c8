#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

struct UILabel;
struct UISprite;

// The game's tooltip window: shown with a text near the pointer, its
// background sized around the text and the whole window kept on the
// screen; it fades (and scales) in and out on the game's frame time, so it
// stays put while the time scale is 0. The last one woken serves ShowText.
struct UITooltip : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UITooltip";

    static UITooltip* instance;

    KemraEngine::Ref<KemraEngine::Camera> uiCamera;
    KemraEngine::Ref<UILabel> text;
    KemraEngine::Ref<UISprite> background;
    float fadeSpeed;
    bool scalingTransitions;
    KemraEngine::Ref<KemraEngine::Transform> cachedTransform;
    float targetAlpha;
    float currentAlpha;
    KemraEngine::Vector3 rest;
    KemraEngine::Vector3 size;
    covane::Array* widgets;

    void Construct();
    void Awake();
    void OnDestroy();
    void Start();
    void Update();
    void SetText(covane::String* tooltipText);
    void SetAlpha(float alpha);

    // Shows `tooltipText` on the instance; null or empty hides the tooltip.
    static void ShowText(covane::String* tooltipText);
};
