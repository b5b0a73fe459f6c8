#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/Transform.h"

struct UIDraggablePanel;
struct UIPanel;

// On a touchable item inside a draggable panel: hands the event camera's
// press, drag and scroll notifications on to the panel, while enabled.
struct UIDragPanelContents : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIDragPanelContents";

    KemraEngine::Ref<UIDraggablePanel> targetPanel;
    // The older way of naming the panel, converted on awake.
    KemraEngine::Ref<UIPanel> legacyPanel;

    void SetPanel(bool force);
    void Awake() { SetPanel(false); }
    void Start();
    void OnPress(bool isPressed);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnScroll(float delta);

private:
    bool Forwards();
};
