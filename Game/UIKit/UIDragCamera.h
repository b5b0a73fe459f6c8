#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"

struct UIDraggableCamera;

// On a touchable object: hands the event camera's press, drag and scroll
// notifications on to a draggable camera, while enabled.
struct UIDragCamera : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UIDragCamera";

    KemraEngine::Ref<UIDraggableCamera> targetCamera;
    // The older way of naming the camera's object, converted on awake.
    KemraEngine::Ref<KemraEngine::Component> legacyCamera;

    void Awake();
    void OnPress(bool isPressed);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnScroll(float delta);

private:
    bool Forwards();
};
