#pragma once

#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/Transform.h"

struct UIPanel;
struct UIScrollBar;

// Turns a clipped panel into a scrolling view: pressed and dragged through
// the UIDragPanelContents of its items, the panel's transform moves and its
// clip centre moves back by as much, so the clip window stays on screen
// while the contents slide under it. After release the contents coast on
// their momentum, a wheel adds momentum, a spring (SpringPanel) pulls
// contents dragged past the edges back inside, and up to two scroll bars
// show and set the position. Everything runs on real time.
struct UIDraggablePanel : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UIDraggablePanel";

    enum DragMode : int32_t
    {
        kNoMomentum = 0,
        kMomentum = 1,
        kMomentumWithSpring = 2,
    };
    enum BarVisibility : int32_t
    {
        kAlways = 0,
        kWhenScrollable = 1,
        kWhileDragging = 2,
    };

    bool keepWithinClip;
    bool lockWhenFits;
    int32_t dragMode;
    KemraEngine::Vector3 axisScale;
    float wheelFactor;
    float momentumGain;
    KemraEngine::Vector2 resetPosition;
    bool resetOnNextUpdate;
    KemraEngine::Ref<UIScrollBar> horizontalBar;
    KemraEngine::Ref<UIScrollBar> verticalBar;
    int32_t barVisibility;
    KemraEngine::Ref<KemraEngine::Transform> trans;
    KemraEngine::Ref<UIPanel> panel;
    KemraEngine::Plane dragPlane;
    KemraEngine::Vector3 lastPoint;
    bool pressed;
    KemraEngine::Vector3 momentum;
    float wheelMomentum;
    KemraEngine::Bounds bounds;
    bool boundsValid;
    bool canDrag;
    bool ignoreBarEvents;
    int32_t touchCount;

    void Construct();

    KemraEngine::Bounds GetContentBounds();
    bool GetCanScrollHorizontally();
    bool GetCanScrollVertically();
    bool GetNeedsDragging();
    KemraEngine::Vector3 GetMomentumVector() { return momentum; }
    void SetMomentumVector(KemraEngine::Vector3 value) { momentum = value; }

    void Awake();
    void Start();
    void OnDisable();
    void LateUpdate();

    void ConstrainToClip(bool instant);
    void StopSpring();
    void SyncBars(bool recalculateBounds);
    void SetScrollPosition(float x, float y, bool updateBars);
    void ResetScroll();
    void OnHorizontalBarChanged(UIScrollBar* bar);
    void OnVerticalBarChanged(UIScrollBar* bar);
    void MoveBy(KemraEngine::Vector3 offset);
    void MoveByWorld(KemraEngine::Vector3 offset);
    void PressContents(bool isPressed);
    void DragContents(KemraEngine::Vector2 delta);
    void WheelContents(float delta);

private:
    bool Reacts();
    UIPanel* LivePanel();
    void OnBarChanged();
};
