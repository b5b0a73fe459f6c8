#pragma once

#include "Game/GameAssembly.h"

// Keyboard navigation between buttons: the arrows and Tab (with or without
// Shift) move the event camera's selection to the named neighbours, a click
// to `selectOnClick`.
struct UIButtonKeys : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIButtonKeys";

    bool startsSelected;
    KemraEngine::Ref<UIButtonKeys> selectOnClick;
    KemraEngine::Ref<UIButtonKeys> selectOnUp;
    KemraEngine::Ref<UIButtonKeys> selectOnDown;
    KemraEngine::Ref<UIButtonKeys> selectOnLeft;
    KemraEngine::Ref<UIButtonKeys> selectOnRight;

    void Start();
    void OnClick();
    void OnKey(int32_t key);
};
