#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/rendering/Camera.h"

struct UIRoot;

// Scrolls a view by moving its camera in local x and y against the finger,
// with momentum after release and a wheel; the view stays inside the world
// bounds of the widgets under `boundsRoot`, or, with `useFixedLimits`,
// between `limitLow` and `limitHigh`, snapping or springing back.
struct UIDraggableCamera : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UIDraggableCamera";

    KemraEngine::Ref<KemraEngine::Transform> boundsRoot;
    KemraEngine::Vector2 axisScale;
    float wheelFactor;
    int32_t dragMode;
    float momentumGain;
    KemraEngine::Ref<KemraEngine::Camera> cam;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    bool pressed;
    KemraEngine::Vector2 momentum;
    KemraEngine::Bounds bounds;
    float wheelMomentum;
    KemraEngine::Ref<UIRoot> root;
    bool useCachedBounds;
    KemraEngine::Bounds cachedBounds;
    bool useFixedLimits;
    KemraEngine::Vector2 limitLow;
    KemraEngine::Vector2 limitHigh;

    void Construct();
    KemraEngine::Vector2 GetMomentumVector() { return momentum; }
    void SetDragValues(float x, float y) { momentum = KemraEngine::Vector2(x, y); }

    void Awake();
    void Start();
    KemraEngine::Vector2 ConstrainOffset();
    bool ConstrainView(bool immediate);
    void PressContents(bool isPressed);
    void DragContents(KemraEngine::Vector2 delta);
    void WheelContents(float delta);
    void Update();

private:
    KemraEngine::Bounds CurrentBounds();
};
