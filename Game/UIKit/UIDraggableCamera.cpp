/*
 * Moves a camera over a group of widgets so that they appear to scroll. PressContents measures the
 * bounds and stops old motion, DragContents moves the camera and gathers momentum, WheelContents
 * gathers wheel momentum, and Update spends both while nothing is pressed. ConstrainView asks
 * ConstrainOffset how far the view is out and snaps or springs the camera back. These steps share
 * the `bounds` field, which must be refreshed before a check because ConstrainOffset only reads
 * it.
 */
#include "Game/UIKit/UIDraggableCamera.h"

#include "Game/ScriptCalls.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/UIKit/SpringPosition.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIDragObject.h"
#include "Game/UIKit/UIRoot.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Bounds;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// The two limits matter only with `useFixedLimits`; their x is 0 at both ends, which leaves a
// purely vertical range.
void UIDraggableCamera::Construct()
{
    axisScale = Vector2(1.0f, 1.0f);
    dragMode = UIDragObject::kMomentumWithSpring;
    momentumGain = 35.0f;
    limitLow = Vector2(0.0f, -2366.0f);
    limitHigh = Vector2(0.0f, -55.0f);
}

void UIDraggableCamera::Awake()
{
    cam = GetComponent<KemraEngine::Camera>();
    trans = static_cast<Transform*>(get_transform());
    // Without a bounds root there is no area to hold the view in, so the component reports itself
    // and switches off.
    if (!boundsRoot)
    {
        const std::string text =
            covane::StringToUTF8(UiTools::GetHierarchy(get_gameObject())) + " needs the bounds root to be set";
        KemraEngine::Debug::LogErrorWithContext(covane::StringNew(text.c_str()), this);
        set_enabled(false);
    }
}

void UIDraggableCamera::Start()
{
    root = UiTools::FindInParents<UIRoot>(get_gameObject());
    // Measured once: widgets added or moved later don't change the cached area.
    if (useCachedBounds && boundsRoot)
        cachedBounds = UiMath::AbsoluteWidgetBounds(boundsRoot.Get());
}

Bounds UIDraggableCamera::CurrentBounds()
{
    return useCachedBounds ? cachedBounds : UiMath::AbsoluteWidgetBounds(boundsRoot.Get());
}

Vector2 UIDraggableCamera::ConstrainOffset()
{
    // A root without children gives no area to hold to, so it counts as nothing to correct.
    if (!boundsRoot || boundsRoot->get_childCount() == 0)
        return Vector2(0.0f, 0.0f);
    if (useFixedLimits)
    {
        // The camera's local y is tested as a point: both corners passed are the same, with x held
        // at 0. Under the default limits a y of -1000 is inside and -40 is out.
        const float y = trans->get_localPosition().y;
        return UiMath::ConstrainRectOffset(limitLow, limitHigh, Vector2(0.0f, y), Vector2(0.0f, y));
    }
    const KemraEngine::Rect rect = cam->get_rect();
    const float w = static_cast<float>(ResolutionFitter::GetScreenWidth());
    const float h = static_cast<float>(ResolutionFitter::GetScreenHeight());
    // The camera's rect is a fraction of the screen, so it is scaled to pixels first. On a 1280 by
    // 720 screen a rect from 0 to 1 gives the corners (0, 0) and (1280, 720).
    const Vector3 low = cam->ScreenToWorldPoint(Vector3(rect.get_xMin() * w, rect.get_yMin() * h, 0.0f));
    const Vector3 high = cam->ScreenToWorldPoint(Vector3(rect.get_xMax() * w, rect.get_yMax() * h, 0.0f));
    const Vector3 min = bounds.get_min(), max = bounds.get_max();
    return UiMath::ConstrainRectOffset(Vector2(min.x, min.y), Vector2(max.x, max.y), Vector2(low.x, low.y),
        Vector2(high.x, high.y));
}

// Returns true when the view was out and a correction was made or started. DragContents uses that
// to drop momentum, Update to leave the spring running.
bool UIDraggableCamera::ConstrainView(bool immediate)
{
    if (!trans || !boundsRoot)
        return false;
    const Vector2 o = ConstrainOffset();
    const Vector3 offset(o.x, o.y, 0.0f);
    if (Vector3::Magnitude(offset) == 0.0f)
        return false;
    if (immediate)
    {
        trans->set_position(trans->get_position() - offset);
        return true;
    }
    // The target is built from the world position, so the spring has to work in world space as
    // well.
    SpringPosition* spring = SpringPosition::Begin(get_gameObject(), trans->get_position() - offset, 13.0f);
    spring->useWorldSpace = true;
    spring->useRealTime = true;
    return true;
}

void UIDraggableCamera::PressContents(bool isPressed)
{
    if (!boundsRoot)
        return;
    pressed = isPressed;
    if (isPressed)
    {
        // DragContents doesn't measure again, so this value serves for the whole drag.
        bounds = CurrentBounds();
        momentum = Vector2(0.0f, 0.0f);
        wheelMomentum = 0.0f;
        SpringPosition::Stop(get_gameObject());
        return;
    }
    // The other modes need no correction on release, as DragContents constrains them during the
    // drag.
    if (dragMode == UIDragObject::kMomentumWithSpring)
        ConstrainView(false);
}

void UIDraggableCamera::DragContents(Vector2 delta)
{
    if (UICamera::currentTouch != nullptr)
        UICamera::currentTouch->clickNotification = UICamera::BasedOnDelta;
    // Screen pixels become the camera's world units through the HUD camera.
    HudScreen* hud = HudScreen::Instance;
    // Without the HUD camera there is no pixel scale, so the drag is ignored.
    if (!Game::IsLive(hud) || !hud->hudCamera || !trans)
        return;
    auto* hudCamera = static_cast<KemraEngine::Camera*>(hud->hudCamera.Get());
    const float height = Game::IsLive(root) ? static_cast<float>(root->GetActiveHeight())
                                            : static_cast<float>(ResolutionFitter::GetScreenHeight());
    // The orthographic size is half the view's height, so this is world units per pixel. Size 1
    // and height 800 give 0.0025, and a drag of 10 pixels moves the camera by 0.025.
    const float scale = 2.0f * hudCamera->get_orthographicSize() / height;
    const Vector2 move(delta.x * scale * axisScale.x, -delta.y * scale * axisScale.y);
    trans->set_localPosition(trans->get_localPosition() + Vector3(move.x, move.y, 0.0f));
    // The Lerp adds 0.67 of the gained part. At the default gain of 35 that is 0.35 * 0.67, or
    // about 23% of the move per drag event.
    momentum = Vector2::Lerp(momentum, momentum + move * (momentumGain * 0.01f), 0.67f);
    // Momentum is dropped at the edge, or it would push the view out again after release.
    if (dragMode != UIDragObject::kMomentumWithSpring && ConstrainView(true))
    {
        momentum = Vector2(0.0f, 0.0f);
        wheelMomentum = 0.0f;
    }
}

void UIDraggableCamera::WheelContents(float delta)
{
    if (!get_enabled() || !get_gameObject()->get_active())
        return;
    // Turning the wheel the other way cancels what is left of the old direction instead of working
    // against it. Zero counts as positive.
    if ((wheelMomentum < 0.0f) != (delta < 0.0f))
        wheelMomentum = 0.0f;
    wheelMomentum += delta * wheelFactor;
}

void UIDraggableCamera::Update()
{
    const float delta = TickRealTime();
    if (!pressed)
    {
        // The drag mode isn't asked here, so the camera coasts in kNoMomentum too; the mode only
        // decides below between snapping and springing.
        momentum = momentum + axisScale * (wheelMomentum * 20.0f);
        wheelMomentum = UiMath::SpringStep(wheelMomentum, 0.0f, 20.0f, delta);
        if (momentum.get_magnitude() > 0.01f && trans && boundsRoot)
        {
            const Vector2 step = UiMath::DampenMomentum2D(&momentum, 3.0f, delta);
            trans->set_localPosition(trans->get_localPosition() + Vector3(step.x, step.y, 0.0f));
            bounds = CurrentBounds();
            // A view that is inside needs no spring, so one left from an earlier frame is stopped.
            if (!ConstrainView(dragMode == UIDragObject::kNoMomentum))
                SpringPosition::Stop(get_gameObject());
            return;
        }
    }
    else
        SpringPosition::Stop(get_gameObject());
    // Reached while pressed or when momentum is too small to move the camera. Damping goes on
    // during a press, so a finger that rests before release loses its fling.
    wheelMomentum = 0.0f;
    UiMath::DampenMomentum2D(&momentum, 9.0f, delta);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDraggableCamera, boundsRoot, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, axisScale, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, wheelFactor, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, dragMode, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, momentumGain, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, cam, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, trans, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, pressed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, momentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, bounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, wheelMomentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, root, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, useCachedBounds, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, cachedBounds, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDraggableCamera, useFixedLimits, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, limitLow, kFieldPublic),
    COVANE_FIELD(UIDraggableCamera, limitHigh, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIDraggableCamera::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_momentumVector", &UIDraggableCamera::GetMomentumVector, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, SetDragValues, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, Awake, kMethodPrivate),
    COVANE_METHOD(UIDraggableCamera, Start, kMethodPrivate),
    COVANE_METHOD(UIDraggableCamera, ConstrainOffset, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, ConstrainView, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, PressContents, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, DragContents, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, WheelContents, kMethodPublic),
    COVANE_METHOD(UIDraggableCamera, Update, kMethodPrivate),
};
// The size follows the struct by itself, but a new field is declared to the script side only
// through its own entry in kFields.
KEMRA_GAME_CLASS(UIDraggableCameraClass, With(Game::DeclareGameClass("UIDraggableCamera", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(UIDraggableCamera)), kFields, kMethods))
}
