/*
 * Moves a target transform with a drag, then lets it coast on momentum from the drag or the wheel.
 * OnPress records the plane and start point, OnDrag moves the target across that plane and
 * collects momentum, OnScroll collects wheel momentum, and LateUpdate spends both once the press
 * has ended. The first two depend on UICamera's shared hit, camera and touch state being current
 * when they are called. When clipping is kept, the panel limits the target during the drag, at
 * release or while coasting, depending on dragMode.
 */
#include "Game/UIKit/UIDragObject.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/SpringPosition.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIDrawCall.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiMath.h"
#include "ScriptAPI/core/GameObject.h"

using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

void UIDragObject::Construct()
{
    axisScale = Vector3(1.0f, 1.0f, 1.0f);
    dragMode = kMomentumWithSpring;
    momentumGain = 35.0f;
}

bool UIDragObject::Reacts()
{
    return get_enabled() && get_gameObject()->get_active() && dragTarget;
}

void UIDragObject::FindClipPanel()
{
    // Keeping within a clip needs a panel, so finding none turns the setting off; callers must
    // test keepWithinClip again afterwards.
    panel = dragTarget ? UIPanel::FindOrCreate(dragTarget.Get(), false) : nullptr;
    if (!panel)
        keepWithinClip = false;
}

void UIDragObject::OnPress(bool isPressed)
{
    if (!Reacts())
        return;
    pressed = isPressed;
    if (isPressed)
    {
        if (keepWithinClip && !panel)
            FindClipPanel();
        if (keepWithinClip)
            bounds = UiMath::RelativeWidgetBounds(panel->GetCachedTransform(), dragTarget.Get());
        momentum = Vector3(0.0f, 0.0f, 0.0f);
        wheelMomentum = 0.0f;
        SpringPosition::Stop(dragTarget->get_gameObject());
        lastPoint = UICamera::lastHit.m_Point;
        // The drag plane faces along the panel's backward axis, or the camera's without a panel,
        // or the world's with neither, and passes through the pressed point.
        Transform* facing = panel ? panel->GetCachedTransform()
                                  : (Game::IsLive(UICamera::currentCamera)
                                            ? static_cast<Transform*>(UICamera::currentCamera->get_transform())
                                            : nullptr);
        const Vector3 normal = facing != nullptr ? facing->get_rotation() * Vector3(0.0f, 0.0f, -1.0f)
                                                 : Vector3(0.0f, 0.0f, -1.0f);
        dragPlane = KemraEngine::Plane::Make(normal, lastPoint);
        return;
    }
    // In spring mode a drag may pull the target past the clip; the limit is applied here, at
    // release.
    if (keepWithinClip && panel && panel->GetClipping() != UIDrawCall::None && dragMode == kMomentumWithSpring)
        panel->ConstrainTargetToBounds(dragTarget.Get(), &bounds, false);
}

void UIDragObject::OnDrag(Vector2)
{
    if (!Reacts())
        return;
    Vector3 offset;
    if (!UICamera::DragAcrossPlane(dragPlane, lastPoint, offset))
        return;
    Transform* target = dragTarget.Get();
    // Scaling happens in the target's local axes, so an axisScale of (1, 0, 1) blocks its own
    // vertical even when it is rotated.
    if (offset.x != 0.0f || offset.y != 0.0f)
        offset = UiMath::LocalVectorToWorld(target, Vector3::Scale(UiMath::WorldVectorToLocal(target, offset), axisScale));
    // With the gain at 35, an x offset of 10 adds 10 * 0.35 * 0.67 = 2.345 to the momentum.
    momentum = Vector3::Lerp(momentum, momentum + offset * (momentumGain * 0.01f), 0.67f);
    if (!keepWithinClip)
    {
        target->set_position(target->get_position() + offset);
        return;
    }
    const Vector3 before = target->get_localPosition();
    target->set_position(target->get_position() + offset);
    // The bounds follow the target's local step, which saves measuring the widgets again on each
    // drag.
    bounds.set_center(bounds.get_center() + (target->get_localPosition() - before));
    if (dragMode != kMomentumWithSpring && panel && panel->GetClipping() != UIDrawCall::None &&
        panel->ConstrainTargetToBounds(target, &bounds, true))
    {
        momentum = Vector3(0.0f, 0.0f, 0.0f);
        wheelMomentum = 0.0f;
    }
}

void UIDragObject::OnScroll(float delta)
{
    if (!get_enabled() || !get_gameObject()->get_active())
        return;
    // Reversing the wheel drops what is left: a momentum of 0.5 meeting a delta of -0.1 restarts
    // from zero.
    if ((wheelMomentum < 0.0f) != (delta < 0.0f))
        wheelMomentum = 0.0f;
    wheelMomentum += delta * wheelFactor;
}

void UIDragObject::LateUpdate()
{
    const float delta = TickRealTime();
    if (!dragTarget)
        return;
    Transform* target = dragTarget.Get();
    if (pressed)
    {
        // While held, coasting is cleared each frame, so a release keeps only the momentum from
        // drags since the last LateUpdate.
        SpringPosition::Stop(target->get_gameObject());
        wheelMomentum = 0.0f;
        momentum = Vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    // A wheel momentum of 2 adds -0.1 in one frame on an axis scaled 1.
    momentum = momentum + axisScale * (wheelMomentum * -0.05f);
    if (Vector3::Magnitude(momentum) > 0.0001f)
    {
        wheelMomentum = UiMath::SpringStep(wheelMomentum, 0.0f, 20.0f, delta);
        if (!panel)
            FindClipPanel();
        if (panel)
        {
            target->set_position(target->get_position() + UiMath::DampenMomentum(&momentum, 3.0f, delta));
            if (keepWithinClip && panel->GetClipping() != UIDrawCall::None)
            {
                // Measured afresh, since the target has just moved and its widgets may have
                // changed since the press.
                bounds = UiMath::RelativeWidgetBounds(panel->GetCachedTransform(), target);
                if (!panel->ConstrainTargetToBounds(target, &bounds, dragMode == kNoMomentum))
                    SpringPosition::Stop(target->get_gameObject());
            }
            return;
        }
    }
    else
        wheelMomentum = 0.0f;
    // Reached when momentum is spent or no panel was found. The returned step is dropped, so the
    // leftover decays without moving the target.
    UiMath::DampenMomentum(&momentum, 9.0f, delta);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UIDragObject, dragTarget, kFieldPublic),
    COVANE_FIELD(UIDragObject, axisScale, kFieldPublic),
    COVANE_FIELD(UIDragObject, wheelFactor, kFieldPublic),
    COVANE_FIELD(UIDragObject, keepWithinClip, kFieldPublic),
    COVANE_FIELD(UIDragObject, dragMode, kFieldPublic),
    COVANE_FIELD(UIDragObject, momentumGain, kFieldPublic),
    COVANE_FIELD(UIDragObject, dragPlane, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, lastPoint, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, panel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, pressed, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, momentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, wheelMomentum, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIDragObject, bounds, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIDragObject::Construct, kMethodPublic),
    COVANE_METHOD(UIDragObject, FindClipPanel, kMethodPrivate),
    COVANE_METHOD(UIDragObject, OnPress, kMethodPrivate),
    COVANE_METHOD(UIDragObject, OnDrag, kMethodPrivate),
    COVANE_METHOD(UIDragObject, OnScroll, kMethodPrivate),
    COVANE_METHOD(UIDragObject, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIDragObjectClass, With(Game::DeclareGameClass("UIDragObject", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(UIDragObject)), kFields, kMethods))
}
