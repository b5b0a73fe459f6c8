/*
 * Scrolls a panel's content by moving the panel's transform and shifting its clip range the
 * opposite way, so the visible window stays put while the widgets pass through it. Presses, drags
 * and the wheel build up momentum, which LateUpdate spends while nothing is pressed, with
 * ConstrainToClip bringing overshoot back. The content bounds are cached behind `boundsValid`,
 * which has to be cleared when widgets may have changed. Scroll bars are written by SyncBars and
 * read by OnBarChanged, and `ignoreBarEvents` keeps the two from calling each other in a loop.
 */
#include "Game/UIKit/UIDraggablePanel.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/SpringPanel.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UIScrollBar.h"
#include "Game/UIKit/UiMath.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Bounds;
using KemraEngine::Mathf;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;
using KemraEngine::Vector4;

namespace
{
// Zero counts as positive, so the result is 1 or -1 and two signs can be compared directly.
float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}
}

void UIDraggablePanel::Construct()
{
    keepWithinClip = true;
    dragMode = kMomentumWithSpring;
    axisScale = Vector3(1.0f, 1.0f, 1.0f);
    momentumGain = 35.0f;
    barVisibility = kWhenScrollable;
}

// Looks the panel up again when the reference is empty, so callers don't depend on Awake having
// run. A missing panel raises a null reference here, which is why callers use the result
// unchecked.
UIPanel* UIDraggablePanel::LivePanel()
{
    if (!panel)
        panel = GetComponent<UIPanel>();
    if (!panel)
        Game::RaiseNullReference();
    return panel.Get();
}

bool UIDraggablePanel::Reacts()
{
    return get_enabled() && get_gameObject()->get_active();
}

// The bounds are relative to the panel's own transform, so scrolling the panel leaves the cache
// valid. Adding, moving or resizing widgets does not; clear `boundsValid` or call SyncBars(true)
// then.
Bounds UIDraggablePanel::GetContentBounds()
{
    if (!boundsValid)
    {
        boundsValid = true;
        if (!trans)
            trans = static_cast<Transform*>(get_transform());
        bounds = UiMath::RelativeWidgetBoundsOf(trans.Get());
    }
    return bounds;
}

// The clip range holds the centre in x and y and the size in z and w. Soft edges count twice, once
// per side: with a width of 300, content of 290 and softness 10, 300 < 310 makes the panel
// scrollable, while a hard clip of that width would not be.
bool UIDraggablePanel::GetCanScrollHorizontally()
{
    UIPanel* p = LivePanel();
    const float softness = p->GetClipping() == UIDrawCall::SoftClip ? p->GetClipSoftness().x : 0.0f;
    return p->GetClipRange().z < GetContentBounds().get_size().x + softness * 2.0f;
}

bool UIDraggablePanel::GetCanScrollVertically()
{
    UIPanel* p = LivePanel();
    const float softness = p->GetClipping() == UIDrawCall::SoftClip ? p->GetClipSoftness().y : 0.0f;
    // The comparison is strict, so content that exactly fills the height doesn't scroll.
    return p->GetClipRange().w < GetContentBounds().get_size().y + softness * 2.0f;
}

// Without `lockWhenFits` the content can be dragged even when it fits. With it, content must stick
// out of the clip on an axis whose scale isn't 0: a centre of 0 and height of 400 span -200 to
// 200, so a lowest point of -250 allows the drag. Softness isn't counted here.
bool UIDraggablePanel::GetNeedsDragging()
{
    if (!lockWhenFits)
        return true;
    const Vector4 clip = LivePanel()->GetClipRange();
    const Bounds b = GetContentBounds();
    const Vector3 min = b.get_min(), max = b.get_max();
    if (!Mathf::Approximately(axisScale.x, 0.0f) &&
        (min.x < clip.x - clip.z * 0.5f || max.x > clip.x + clip.z * 0.5f))
        return true;
    if (!Mathf::Approximately(axisScale.y, 0.0f) &&
        (min.y < clip.y - clip.w * 0.5f || max.y > clip.y + clip.w * 0.5f))
        return true;
    return false;
}

void UIDraggablePanel::Awake()
{
    trans = static_cast<Transform*>(get_transform());
    panel = GetComponent<UIPanel>();
}

// Bars get their full or zero alpha at once instead of fading in. Under kWhileDragging a
// scrollable bar therefore starts visible and is faded out by LateUpdate while nothing is touched.
void UIDraggablePanel::Start()
{
    SyncBars(true);
    if (horizontalBar)
    {
        // The handler is passed by name, and kMethods registers it under the same name, so the two
        // must be renamed together.
        horizontalBar->AddListener(this, "OnHorizontalBarChanged");
        horizontalBar->SetAlpha(barVisibility == kAlways || GetCanScrollHorizontally() ? 1.0f : 0.0f);
    }
    if (verticalBar)
    {
        verticalBar->AddListener(this, "OnVerticalBarChanged");
        verticalBar->SetAlpha(barVisibility == kAlways || GetCanScrollVertically() ? 1.0f : 0.0f);
    }
}

void UIDraggablePanel::OnDisable()
{
    // A press whose release never arrives must not keep the bars shown.
    touchCount = 0;
    pressed = false;
}

// Brings content that has left the clip back inside. Only kMomentumWithSpring without `instant`
// takes the spring; the other cases move at once, so `false` still snaps in the other modes.
void UIDraggablePanel::ConstrainToClip(bool instant)
{
    UIPanel* p = LivePanel();
    const Bounds b = GetContentBounds();
    const Vector3 min = b.get_min(), max = b.get_max();
    const Vector3 offset = p->CalculateConstrainOffset(Vector2(min.x, min.y), Vector2(max.x, max.y));
    // An offset this small counts as inside, and a spring still running is ended.
    if (Vector3::Magnitude(offset) <= 0.001f)
    {
        StopSpring();
        return;
    }
    if (!instant && dragMode == kMomentumWithSpring)
    {
        SpringPanel::Begin(p->get_gameObject(), trans->get_localPosition() + offset, 13.0f);
        return;
    }
    MoveBy(offset);
    // Leftover momentum would push the content over the edge again in the next LateUpdate.
    momentum = Vector3(0.0f, 0.0f, 0.0f);
    wheelMomentum = 0.0f;
}

void UIDraggablePanel::StopSpring()
{
    SpringPanel* spring = GetComponent<SpringPanel>();
    if (Game::IsLive(spring))
        spring->set_enabled(false);
}

// With `recalculateBounds` the content is measured afresh; without it the cached bounds are used,
// which is enough when only the scroll position changed. Returns quietly when there is no panel,
// unlike the methods that go through LivePanel.
void UIDraggablePanel::SyncBars(bool recalculateBounds)
{
    if (!panel)
        return;
    if (!horizontalBar && !verticalBar)
    {
        if (recalculateBounds)
            boundsValid = false;
        return;
    }
    if (recalculateBounds)
    {
        // The cache must be cleared before GetNeedsDragging, which would otherwise decide on the
        // old bounds.
        boundsValid = false;
        canDrag = GetNeedsDragging();
    }
    UIPanel* p = panel.Get();
    const Vector4 clip = p->GetClipRange();
    const bool soft = p->GetClipping() == UIDrawCall::SoftClip;
    if (horizontalBar)
    {
        const Bounds b = GetContentBounds();
        const float size = b.get_size().x;
        if (size > 0.0f)
        {
            // These are the lengths of content hidden left and right of the clip. For a hard clip
            // with content from 0 to 1000, centre 350 and width 300, they are 200 and 500, or 0.2
            // and 0.5 of the size. The thumb then gets 1 - 0.7 = 0.3 and the value 0.2 / 0.7,
            // about 0.29.
            float before = (clip.x - clip.z * 0.5f) - b.get_min().x;
            float after = b.get_max().x - clip.z * 0.5f - clip.x;
            if (soft)
            {
                before += p->GetClipSoftness().x;
                after -= p->GetClipSoftness().x;
            }
            // Clamping keeps content pulled past its edge from giving a negative share.
            before = Mathf::Clamp01(before / size);
            after = Mathf::Clamp01(after / size);
            const float sum = before + after;
            // Writing to the bar can notify OnBarChanged, which would scroll the panel from a
            // half-updated bar.
            ignoreBarEvents = true;
            horizontalBar->SetThumbSize(1.0f - sum);
            // When nothing is hidden the sum is near 0, so the bar goes to its start instead of
            // dividing by it.
            horizontalBar->SetValue(sum > 0.001f ? before / sum : 0.0f);
            ignoreBarEvents = false;
        }
    }
    if (verticalBar)
    {
        const Bounds b = GetContentBounds();
        const float size = b.get_size().y;
        if (size > 0.0f)
        {
            // Here `before` is what is hidden below the clip, while the bar counts from the top,
            // hence the 1 - before / sum. With a hard clip, content from -1000 to 0, centre -150
            // and height 300 hide 700 below and 0 above, which gives the value 0.
            float before = (clip.y - clip.w * 0.5f) - b.get_min().y;
            float after = b.get_max().y - clip.w * 0.5f - clip.y;
            if (soft)
            {
                before += p->GetClipSoftness().y;
                after -= p->GetClipSoftness().y;
            }
            before = Mathf::Clamp01(before / size);
            after = Mathf::Clamp01(after / size);
            const float sum = before + after;
            ignoreBarEvents = true;
            verticalBar->SetThumbSize(1.0f - sum);
            verticalBar->SetValue(sum > 0.001f ? 1.0f - before / sum : 0.0f);
            ignoreBarEvents = false;
        }
    }
}

// Takes 0 to 1 per axis, with (0, 0) the top left. `updateBars` also picks what moves: false
// shifts the transform along with the clip, so the content scrolls under a still window; true
// shifts only the clip and then refreshes the bars.
void UIDraggablePanel::SetScrollPosition(float x, float y, bool updateBars)
{
    StopSpring();
    const Bounds b = GetContentBounds();
    const Vector3 min = b.get_min(), max = b.get_max();
    // Content without width or height has no range to scroll through; only the spring has been
    // stopped by then.
    if (min.x == max.x || min.y == max.y)
        return;
    UIPanel* p = LivePanel();
    const Vector4 clip = p->GetClipRange();
    // These are the clip centres at the two ends. Content from 0 to 1000 with a width of 300 gives
    // 150 to 850, so x = 0.5 puts the centre at 500.
    float left = min.x + clip.z * 0.5f, right = max.x - clip.z * 0.5f;
    float bottom = min.y + clip.w * 0.5f, top = max.y - clip.w * 0.5f;
    if (p->GetClipping() == UIDrawCall::SoftClip)
    {
        // The range grows by the softness so that the content's ends can scroll clear of the faded
        // border: with 10, 150 to 850 becomes 140 to 860.
        const Vector2 s = p->GetClipSoftness();
        left -= s.x;
        right += s.x;
        bottom -= s.y;
        top += s.y;
    }
    const float ox = Mathf::Lerp(left, right, x);
    const float oy = Mathf::Lerp(top, bottom, y);
    if (!updateBars)
    {
        // The transform moves against the clip: a centre going from 350 to 500 shifts the panel by
        // -150.
        Vector3 position = trans->get_localPosition();
        if (axisScale.x != 0.0f)
            position.x += clip.x - ox;
        if (axisScale.y != 0.0f)
            position.y += clip.y - oy;
        trans->set_localPosition(position);
    }
    p->SetClipRange(Vector4(ox, oy, clip.z, clip.w));
    if (updateBars)
        SyncBars(false);
}

// The first call moves the transform and the clip. The second computes the same clip from the same
// cached bounds, so what it adds is the refresh of the bars.
void UIDraggablePanel::ResetScroll()
{
    boundsValid = false;
    SetScrollPosition(resetPosition.x, resetPosition.y, false);
    SetScrollPosition(resetPosition.x, resetPosition.y, true);
}

void UIDraggablePanel::OnBarChanged()
{
    if (ignoreBarEvents)
        return;
    // A missing bar counts as 0, which is the left or top end. Passing false below keeps the bars
    // from being rewritten while the user moves them.
    const float h = horizontalBar ? horizontalBar->GetValue() : 0.0f;
    const float v = verticalBar ? verticalBar->GetValue() : 0.0f;
    SetScrollPosition(h, v, false);
}

// The bar passed in isn't needed, since OnBarChanged reads both bars whichever one moved.
void UIDraggablePanel::OnHorizontalBarChanged(UIScrollBar*)
{
    OnBarChanged();
}

void UIDraggablePanel::OnVerticalBarChanged(UIScrollBar*)
{
    OnBarChanged();
}

void UIDraggablePanel::MoveBy(Vector3 offset)
{
    if (offset == Vector3(0.0f, 0.0f, 0.0f))
        return;
    // Only y and z move: a drag never scrolls sideways.
    trans->set_localPosition(trans->get_localPosition() + Vector3(0.0f, offset.y, offset.z));
    UIPanel* p = LivePanel();
    Vector4 clip = p->GetClipRange();
    // The opposite shift keeps the window still: an offset of 30 lifts the panel by 30 and takes a
    // clip centre of -150 to -180.
    clip.y -= offset.y;
    p->SetClipRange(clip);
    SyncBars(false);
}

void UIDraggablePanel::MoveByWorld(Vector3 offset)
{
    MoveBy(UiMath::WorldVectorToLocal(trans.Get(), offset));
}

void UIDraggablePanel::PressContents(bool isPressed)
{
    if (!Reacts())
        return;
    // A release whose press was never counted leaves the count at 0.
    touchCount = isPressed ? touchCount + 1 : (touchCount > 0 ? touchCount - 1 : 0);
    // Widgets may have changed since the last touch, so press and release both measure again
    // before deciding whether the content can be dragged.
    boundsValid = false;
    canDrag = GetNeedsDragging();
    if (!canDrag)
        return;
    pressed = isPressed;
    if (isPressed)
    {
        momentum = Vector3(0.0f, 0.0f, 0.0f);
        wheelMomentum = 0.0f;
        StopSpring();
        lastPoint = UICamera::lastHit.m_Point;
        // The plane runs through the touched point and faces along the panel's own -z, so a tilted
        // panel is dragged in its own surface.
        dragPlane = KemraEngine::Plane::Make(trans->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), lastPoint);
        return;
    }
    if (keepWithinClip && LivePanel()->GetClipping() != UIDrawCall::None && dragMode == kMomentumWithSpring)
        ConstrainToClip(false);
}

// The screen delta is ignored; the movement comes from following the touch across the plane set up
// on press.
void UIDraggablePanel::DragContents(Vector2)
{
    if (!Reacts() || !canDrag)
        return;
    StopSpring();
    Vector3 offset;
    if (!UICamera::DragAcrossPlane(dragPlane, lastPoint, offset))
        return;
    // axisScale applies to the panel's own axes, so the world offset is turned into local space,
    // scaled and turned back. A scale of 0 locks that axis even on a rotated panel.
    if (offset.x != 0.0f || offset.y != 0.0f)
        offset = UiMath::LocalVectorToWorld(trans.Get(), Vector3::Scale(UiMath::WorldVectorToLocal(trans.Get(), offset), axisScale));
    // With the default gain of 35 this adds 0.35 * 0.67, about 23% of the offset.
    momentum = Vector3::Lerp(momentum, momentum + offset * (momentumGain * 0.01f), 0.67f);
    MoveByWorld(offset);
    // Outside spring mode this snaps at once; in spring mode the content may be pulled past the
    // edge until release.
    if (keepWithinClip && LivePanel()->GetClipping() != UIDrawCall::None && dragMode != kMomentumWithSpring)
        ConstrainToClip(false);
}

void UIDraggablePanel::WheelContents(float delta)
{
    if (!Reacts())
        return;
    // The wheel works without a press, so `canDrag` has to be brought up to date here.
    canDrag = GetNeedsDragging();
    if (Sign(wheelMomentum) != Sign(delta))
        wheelMomentum = 0.0f;
    wheelMomentum += delta * wheelFactor;
}

void UIDraggablePanel::LateUpdate()
{
    if (panel && panel->GetChangedLastFrame())
        SyncBars(true);
    // Handled before the play check, so a requested reset also takes effect outside play mode. It
    // passes true, so the clip moves and the transform stays.
    if (resetOnNextUpdate)
    {
        resetOnNextUpdate = false;
        boundsValid = false;
        SetScrollPosition(resetPosition.x, resetPosition.y, true);
    }
    if (!KemraEngine::Application::get_isPlaying())
        return;
    const float delta = TickRealTime();
    if (barVisibility != kAlways)
    {
        bool h = false, v = false;
        // kWhileDragging needs a counted touch; other settings that reach this point depend on
        // scrollability alone.
        if (barVisibility != kWhileDragging || touchCount >= 1)
        {
            h = GetCanScrollHorizontally();
            v = GetCanScrollVertically();
        }
        // Both arrays must keep the same order, vertical first, as they are read with one index.
        UIScrollBar* bars[] = {verticalBar.Get(), horizontalBar.Get()};
        const bool shown[] = {v, h};
        for (int i = 0; i < 2; ++i)
        {
            UIScrollBar* bar = bars[i];
            if (!Game::IsLive(bar))
                continue;
            const float alpha = bar->GetAlpha();
            // A bar fades in over a sixth of a second and out over a third: at 60 frames per
            // second the steps are 0.1 and 0.05.
            const float a = shown[i] ? Mathf::Clamp01(alpha + delta * 6.0f) : Mathf::Clamp01(alpha - delta * 3.0f);
            if (a != alpha)
                bar->SetAlpha(a);
        }
    }
    if (canDrag && !pressed)
    {
        // The wheel feeds the same momentum as a drag, with its sign reversed. With axisScale (0,
        // 1, 0) and no other momentum, the wheel part must exceed 0.002 to pass the threshold
        // below.
        momentum = momentum + axisScale * (wheelMomentum * -0.05f);
        if (Vector3::Magnitude(momentum) > 0.0001f)
        {
            wheelMomentum = UiMath::SpringStep(wheelMomentum, 0.0f, 20.0f, delta);
            const Vector3 offset = UiMath::DampenMomentum(&momentum, 3.0f, delta);
            MoveByWorld(offset);
            // Checked after each coasting step: spring mode starts a spring back, the other modes
            // snap and end the coast.
            if (keepWithinClip && LivePanel()->GetClipping() != UIDrawCall::None)
                ConstrainToClip(false);
            return;
        }
    }
    // Reached while pressed, when dragging is locked or when momentum has run out. Damping during
    // a press means that holding still before release weakens the fling.
    wheelMomentum = 0.0f;
    UiMath::DampenMomentum(&momentum, 9.0f, delta);
}

namespace
{
using namespace covane;

// The entries marked kFieldNotSerialized are working state that Awake, input and LateUpdate fill
// in at run time; the public ones are the settings.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDraggablePanel, keepWithinClip, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, lockWhenFits, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, dragMode, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, axisScale, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, wheelFactor, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, momentumGain, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, resetPosition, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, resetOnNextUpdate, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, horizontalBar, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, verticalBar, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, barVisibility, kFieldPublic),
    COVANE_FIELD(UIDraggablePanel, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, panel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, dragPlane, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, lastPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, pressed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, momentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, wheelMomentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, bounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, boundsValid, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, canDrag, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, ignoreBarEvents, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggablePanel, touchCount, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIDraggablePanel::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_contentBounds", &UIDraggablePanel::GetContentBounds, kMethodPublic),
    COVANE_METHOD_NAMED("get_canScrollHorizontally", &UIDraggablePanel::GetCanScrollHorizontally, kMethodPublic),
    COVANE_METHOD_NAMED("get_canScrollVertically", &UIDraggablePanel::GetCanScrollVertically, kMethodPublic),
    COVANE_METHOD_NAMED("get_needsDragging", &UIDraggablePanel::GetNeedsDragging, kMethodPublic),
    COVANE_METHOD_NAMED("get_momentumVector", &UIDraggablePanel::GetMomentumVector, kMethodPublic),
    COVANE_METHOD_NAMED("set_momentumVector", &UIDraggablePanel::SetMomentumVector, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, Awake, kMethodPrivate),
    COVANE_METHOD(UIDraggablePanel, Start, kMethodPrivate),
    COVANE_METHOD(UIDraggablePanel, OnDisable, kMethodPrivate),
    COVANE_METHOD(UIDraggablePanel, LateUpdate, kMethodPrivate),
    COVANE_METHOD(UIDraggablePanel, ConstrainToClip, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, StopSpring, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, SyncBars, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, SetScrollPosition, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, ResetScroll, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, OnHorizontalBarChanged, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, OnVerticalBarChanged, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, MoveBy, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, MoveByWorld, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, PressContents, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, DragContents, kMethodPublic),
    COVANE_METHOD(UIDraggablePanel, WheelContents, kMethodPublic),
};
// The script base named here has to agree with the C++ base, whose TickRealTime LateUpdate calls.
KEMRA_GAME_CLASS(UIDraggablePanelClass, With(Game::DeclareGameClass("UIDraggablePanel", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(UIDraggablePanel)), kFields, kMethods))
}
