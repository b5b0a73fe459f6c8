#pragma once

#include "Game/GameAssembly.h"

struct UISprite;

// Swaps the target sprite's image on hover and press.
struct UIImageButton : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIImageButton";

    KemraEngine::Ref<UISprite> target;
    covane::String* normalSprite;
    covane::String* hoverSprite;
    covane::String* pressedSprite;

    // Finds the target; the normal image shows at start.
    void Awake();
    void Start();
    void OnHover(bool isOver);
    void OnPress(bool isPressed);
    void Show(covane::String* spriteName);
};
