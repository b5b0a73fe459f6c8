#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/Transform.h"

struct UIPanel;

// Drags `dragTarget` (a window, an item) with the finger on the plane of
// the press; the target coasts on its momentum after release while a panel
// contains it, and with `keepWithinClip` stays inside, or springs back
// inside, that panel's clip area.
struct UIDragObject : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UIDragObject";

    enum DragMode : int32_t
    {
        kNoMomentum = 0,
        kMomentum = 1,
        kMomentumWithSpring = 2,
    };

    KemraEngine::Ref<KemraEngine::Transform> dragTarget;
    KemraEngine::Vector3 axisScale;
    float wheelFactor;
    bool keepWithinClip;
    int32_t dragMode;
    float momentumGain;
    KemraEngine::Plane dragPlane;
    KemraEngine::Vector3 lastPoint;
    KemraEngine::Ref<UIPanel> panel;
    bool pressed;
    KemraEngine::Vector3 momentum;
    float wheelMomentum;
    KemraEngine::Bounds bounds;

    void Construct();
    // The panel around the target; none switches keepWithinClip off for good.
    void FindClipPanel();
    void OnPress(bool isPressed);
    void OnDrag(KemraEngine::Vector2 delta);
    void OnScroll(float delta);
    void LateUpdate();

private:
    bool Reacts();
};
