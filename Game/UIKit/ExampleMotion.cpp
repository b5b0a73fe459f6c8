/*
 * Moves and turns objects a little each frame: following a parent with a lag, facing a target,
 * spinning, panning with the mouse, and yawing or tilting windows. Some components work from
 * engine messages such as Update, LateUpdate or OnDrag. The lag and window ones instead call
 * Register in Start, and UIUpdateManager then calls their CoroutineUpdate with the time step.
 * Start caches the object's transform in `trans` for the per-frame code, except in WindowDragTilt,
 * which does so on its first update.
 */
#include "Game/UIKit/ExampleMotion.h"

#include <cmath>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIUpdateManager.h"
#include "Game/UIKit/UiMath.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/Camera.h"

using KemraEngine::Mathf;
using KemraEngine::Quaternion;
using KemraEngine::Transform;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

namespace
{
// The callback is bound by the name "CoroutineUpdate", so an owner must list that method in its
// table below. `realTime` chooses the coroutine list over the late update list; `order` is passed
// on to either.
void Register(KemraEngine::Behaviour* owner, int32_t order, bool realTime)
{
    UIUpdateManager::UpdateCallback* callback = UIUpdateManager::NewCallback(owner, "CoroutineUpdate");
    if (realTime)
        UIUpdateManager::AddToCoroutine(owner, order, callback);
    else
        UIUpdateManager::AddToLateUpdate(owner, order, callback);
}
}

void LagPosition::Start()
{
    trans = UiTools::OwnTransform(this);
    // The local offset at start is the resting place the object keeps returning to, relative to
    // its parent.
    relative = trans->get_localPosition();
    Register(this, updateOrder, ignoreTimeScale);
}

void LagPosition::OnEnable()
{
    // Looks the transform up afresh because the first OnEnable runs before Start has set `trans`.
    // Enabling again restarts the lag from where the object stands.
    absolute = UiTools::OwnTransform(this)->get_position();
}

void LagPosition::CoroutineUpdate(float delta)
{
    Transform* parent = trans->get_parent();
    if (!Game::IsLive(parent))
        return;
    // The resting place in world space, from the parent's position and rotation; the parent's
    // scale is not applied.
    const Vector3 target = Vector3::op_Addition(parent->get_position(), Quaternion::op_Multiply(parent->get_rotation(), relative));
    // Each axis closes its own share of the gap. With speed 10 and delta 0.02 the share is 0.2, so
    // 0 moves to 1 for a target of 5. The clamp stops a long frame from shooting past the target.
    absolute.x = Mathf::Lerp(absolute.x, target.x, Mathf::Clamp01(delta * speed.x));
    absolute.y = Mathf::Lerp(absolute.y, target.y, Mathf::Clamp01(delta * speed.y));
    absolute.z = Mathf::Lerp(absolute.z, target.z, Mathf::Clamp01(delta * speed.z));
    // Written in world space from the stored value, which undoes the movement the parent has just
    // passed on to its child.
    trans->set_position(absolute);
}

void LagRotation::Start()
{
    trans = UiTools::OwnTransform(this);
    relative = trans->get_localRotation();
    // Taken only here, so after a spell disabled the object swings on from the last rotation it
    // had reached, unlike LagPosition, which starts again in OnEnable.
    absolute = trans->get_rotation();
    Register(this, updateOrder, ignoreTimeScale);
}

void LagRotation::CoroutineUpdate(float delta)
{
    Transform* parent = trans->get_parent();
    if (!Game::IsLive(parent))
        return;
    // The goal is the parent's rotation with the starting local one on top. Slerp starts from the
    // stored world rotation, not the current one, which the parent has already turned.
    absolute = Quaternion::Slerp(absolute, Quaternion::op_Multiply(parent->get_rotation(), relative), delta * speed);
    trans->set_rotation(absolute);
}

void LookAtTarget::Start()
{
    trans = UiTools::OwnTransform(this);
}

// Runs after the Update calls of the frame, so it sees where the target has moved to.
void LookAtTarget::LateUpdate()
{
    if (!Game::IsLive(target))
        return;
    const Vector3 dir = Vector3::op_Subtraction(target->get_position(), trans->get_position());
    // A target at practically the same point gives no direction to look in, so the rotation stays.
    if (dir.get_magnitude() <= 0.001f)
        return;
    const Quaternion look = Quaternion::LookRotation(dir);
    // Turns by a share of the remaining angle: speed 8 at a step of 0.025 s covers 0.2 of it.
    trans->set_rotation(Quaternion::Slerp(trans->get_rotation(), look,
        Mathf::Clamp01(speed * KemraEngine::Time::get_deltaTime())));
}

void Spin::Start()
{
    trans = UiTools::OwnTransform(this);
    rb = GetComponent<KemraEngine::Rigidbody>();
}

// Update and FixedUpdate share the work by whether Start found a Rigidbody, so one object is never
// turned by both. A body has to turn in step with the physics.
void Spin::Update()
{
    if (!Game::IsLive(rb))
        ApplyDelta(KemraEngine::Time::get_deltaTime());
}

void Spin::FixedUpdate()
{
    // Inside FixedUpdate, deltaTime is the fixed step.
    if (Game::IsLive(rb))
        ApplyDelta(KemraEngine::Time::get_deltaTime());
}

void Spin::ApplyDelta(float delta)
{
    // Turns become degrees: 0.5 turns per second over 0.02 s is 0.5 x 7.2 = 3.6 degrees.
    const Quaternion offset = Quaternion::Euler(Vector3::op_Multiply(turnsPerSecond, delta * 360.0f));
    // The offset stands on the right of the product, so the spin is about the object's own axes.
    if (Game::IsLive(rb))
        rb->MoveRotation(Quaternion::op_Multiply(rb->get_rotation(), offset));
    else
        trans->set_rotation(Quaternion::op_Multiply(trans->get_rotation(), offset));
}

void SpinWithMouse::Start()
{
    trans = UiTools::OwnTransform(this);
}

void SpinWithMouse::OnDrag(Vector2 delta)
{
    // Keeps the release that ends this drag from counting as a click.
    if (UICamera::currentTouch != nullptr)
        UICamera::currentTouch->clickNotification = UICamera::None;
    // A drag of 20 to the right at speed 1 turns by -10 degrees. Standing on the left of the
    // product below, the turn is about the parent's y axis, so a tilted object keeps its tilt.
    const Quaternion turn = Quaternion::Euler(0.0f, -0.5f * delta.x * speed, 0.0f);
    Transform* turned = Game::IsLive(target) ? target.Get() : trans.Get();
    turned->set_localRotation(Quaternion::op_Multiply(turn, turned->get_localRotation()));
}

// At most 5 degrees sideways and 3 up or down by default. A range of 1 reaches them at the
// screen's edges, a smaller one nearer the centre.
void PanWithMouse::Construct()
{
    degrees = Vector2(5.0f, 3.0f);
    range = 1.0f;
}

void PanWithMouse::Start()
{
    trans = UiTools::OwnTransform(this);
    startRotation = trans->get_localRotation();
}

void PanWithMouse::Update()
{
    const float delta = TickRealTime();
    const Vector3 p = KemraEngine::Input::get_mousePosition();
    const float halfWidth = static_cast<float>(KemraEngine::Screen::get_width()) * 0.5f;
    const float halfHeight = static_cast<float>(KemraEngine::Screen::get_height()) * 0.5f;
    // Keeps the divisions below away from zero. The raised value stays in the public field.
    if (range < 0.1f)
        range = 0.1f;
    // Offset from the centre, -1 to 1. On a screen 1920 wide, a cursor at 1440 gives 480 / 960 =
    // 0.5 with range 1, and 1 with range 0.5.
    const float x = Mathf::Clamp((p.x - halfWidth) / halfWidth / range, -1.0f, 1.0f);
    const float y = Mathf::Clamp((p.y - halfHeight) / halfHeight / range, -1.0f, 1.0f);
    rotation = Vector2::Lerp(rotation, Vector2(x, y), delta * 5.0f);
    // Built from the start rotation each time, so errors do not add up. The y part is negated
    // because a positive turn about x tips the view down.
    trans->set_localRotation(Quaternion::op_Multiply(startRotation,
        Quaternion::Euler(-rotation.y * degrees.y, rotation.x * degrees.x, 0.0f)));
}

void WindowAutoYaw::Start()
{
    // A camera set by hand is kept; otherwise the one that draws this object's layer is used.
    if (!Game::IsLive(uiCamera))
        uiCamera = UiTools::CameraForLayer(get_gameObject()->get_layer());
    trans = UiTools::OwnTransform(this);
    Register(this, updateOrder, true);
}

void WindowAutoYaw::OnDisable()
{
    // Returns to no rotation, not to the one before Start. The transform is looked up here because
    // the object may be disabled before Start has run.
    UiTools::OwnTransform(this)->set_localRotation(Quaternion::get_identity());
}

void WindowAutoYaw::CoroutineUpdate(float)
{
    if (!Game::IsLive(uiCamera))
        return;
    const Vector3 v = uiCamera->WorldToViewportPoint(trans->get_position());
    // Viewport x runs from 0 to 1, so the centre gives no yaw and x = 0.75 gives half of maxYaw.
    // It is not clamped: a window beyond the edge turns further than maxYaw.
    trans->set_localRotation(Quaternion::Euler(0.0f, (v.x * 2.0f - 1.0f) * maxYaw, 0.0f));
}

void WindowDragTilt::Construct()
{
    degrees = 30.0f;
    init = true;
}

void WindowDragTilt::Start()
{
    Register(this, updateOrder, true);
}

void WindowDragTilt::OnEnable()
{
    // Makes the next update take the current position as its start, so a move made while disabled
    // does not count as a drag. The angle is kept.
    init = true;
}

void WindowDragTilt::CoroutineUpdate(float delta)
{
    if (init)
    {
        init = false;
        trans = UiTools::OwnTransform(this);
        lastPosition = trans->get_position();
    }
    const Vector3 now = trans->get_position();
    const Vector3 moved = Vector3::op_Subtraction(now, lastPosition);
    lastPosition = now;
    // Sideways movement adds tilt: 0.1 units at 30 degrees per unit adds 3. The spring step then
    // draws the sum back towards 0, so the window straightens when it stops.
    angle += moved.x * degrees;
    angle = UiMath::SpringStep(angle, 0.0f, 20.0f, delta);
    // Sets the whole local rotation, so any other local turn on the object is lost. The minus sign
    // makes a move to the right tilt clockwise.
    trans->set_localRotation(Quaternion::Euler(0.0f, 0.0f, -angle));
}

namespace
{
using namespace covane;

constexpr uint32_t kRunTime = kFieldPrivate | kFieldNotSerialized;

constexpr FieldDef kLagPositionFields[] = {
    COVANE_FIELD(LagPosition, updateOrder, kFieldPublic),
    COVANE_FIELD(LagPosition, speed, kFieldPublic),
    COVANE_FIELD(LagPosition, ignoreTimeScale, kFieldPublic),
    COVANE_FIELD(LagPosition, trans, kRunTime),
    COVANE_FIELD(LagPosition, relative, kRunTime),
    COVANE_FIELD(LagPosition, absolute, kRunTime),
};
// CoroutineUpdate must stay in this table, since Register looks it up by name; the same holds for
// the other classes that register.
constexpr MethodDef kLagPositionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LagPosition::Construct, kMethodPublic),
    COVANE_METHOD(LagPosition, Start, kMethodPrivate),
    COVANE_METHOD(LagPosition, OnEnable, kMethodPrivate),
    COVANE_METHOD(LagPosition, CoroutineUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(LagPositionClass, With(Game::DeclareGameClass("LagPosition", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LagPosition)), kLagPositionFields, kLagPositionMethods))

constexpr FieldDef kLagRotationFields[] = {
    COVANE_FIELD(LagRotation, updateOrder, kFieldPublic),
    COVANE_FIELD(LagRotation, speed, kFieldPublic),
    COVANE_FIELD(LagRotation, ignoreTimeScale, kFieldPublic),
    COVANE_FIELD(LagRotation, trans, kRunTime),
    COVANE_FIELD(LagRotation, relative, kRunTime),
    COVANE_FIELD(LagRotation, absolute, kRunTime),
};
constexpr MethodDef kLagRotationMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LagRotation::Construct, kMethodPublic),
    COVANE_METHOD(LagRotation, Start, kMethodPrivate),
    COVANE_METHOD(LagRotation, CoroutineUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(LagRotationClass, With(Game::DeclareGameClass("LagRotation", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LagRotation)), kLagRotationFields, kLagRotationMethods))

constexpr FieldDef kLookFields[] = {
    COVANE_FIELD(LookAtTarget, target, kFieldPublic),
    COVANE_FIELD(LookAtTarget, speed, kFieldPublic),
    COVANE_FIELD(LookAtTarget, trans, kRunTime),
};
constexpr MethodDef kLookMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LookAtTarget::Construct, kMethodPublic),
    COVANE_METHOD(LookAtTarget, Start, kMethodPrivate),
    COVANE_METHOD(LookAtTarget, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(LookAtTargetClass, With(Game::DeclareGameClass("LookAtTarget", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LookAtTarget)), kLookFields, kLookMethods))

constexpr FieldDef kSpinFields[] = {
    COVANE_FIELD(Spin, turnsPerSecond, kFieldPublic),
    COVANE_FIELD(Spin, rb, kRunTime),
    COVANE_FIELD(Spin, trans, kRunTime),
};
constexpr MethodDef kSpinMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Spin::Construct, kMethodPublic),
    COVANE_METHOD(Spin, Start, kMethodPrivate),
    COVANE_METHOD(Spin, Update, kMethodPrivate),
    COVANE_METHOD(Spin, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(Spin, ApplyDelta, kMethodPublic),
};
KEMRA_GAME_CLASS(SpinClass, With(Game::DeclareGameClass("Spin", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(Spin)), kSpinFields, kSpinMethods))

constexpr FieldDef kSpinMouseFields[] = {
    COVANE_FIELD(SpinWithMouse, target, kFieldPublic),
    COVANE_FIELD(SpinWithMouse, speed, kFieldPublic),
    COVANE_FIELD(SpinWithMouse, trans, kRunTime),
};
constexpr MethodDef kSpinMouseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SpinWithMouse::Construct, kMethodPublic),
    COVANE_METHOD(SpinWithMouse, Start, kMethodPrivate),
    COVANE_METHOD(SpinWithMouse, OnDrag, kMethodPrivate),
};
KEMRA_GAME_CLASS(SpinWithMouseClass, With(Game::DeclareGameClass("SpinWithMouse", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(SpinWithMouse)), kSpinMouseFields, kSpinMouseMethods))

constexpr FieldDef kPanFields[] = {
    COVANE_FIELD(PanWithMouse, degrees, kFieldPublic),
    COVANE_FIELD(PanWithMouse, range, kFieldPublic),
    COVANE_FIELD(PanWithMouse, trans, kRunTime),
    COVANE_FIELD(PanWithMouse, startRotation, kRunTime),
    COVANE_FIELD(PanWithMouse, rotation, kRunTime),
};
constexpr MethodDef kPanMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PanWithMouse::Construct, kMethodPublic),
    COVANE_METHOD(PanWithMouse, Start, kMethodPrivate),
    COVANE_METHOD(PanWithMouse, Update, kMethodPrivate),
};
// Derives from IgnoreTimeScale rather than directly from MonoBehaviour, as Update takes its time
// step from TickRealTime.
KEMRA_GAME_CLASS(PanWithMouseClass, With(Game::DeclareGameClass("PanWithMouse", "IgnoreTimeScale",
    kTypePublic | kTypeSerializable, sizeof(PanWithMouse)), kPanFields, kPanMethods))

constexpr FieldDef kYawFields[] = {
    COVANE_FIELD(WindowAutoYaw, updateOrder, kFieldPublic),
    COVANE_FIELD(WindowAutoYaw, uiCamera, kFieldPublic),
    COVANE_FIELD(WindowAutoYaw, maxYaw, kFieldPublic),
    COVANE_FIELD(WindowAutoYaw, trans, kRunTime),
};
constexpr MethodDef kYawMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WindowAutoYaw::Construct, kMethodPublic),
    COVANE_METHOD(WindowAutoYaw, Start, kMethodPrivate),
    COVANE_METHOD(WindowAutoYaw, OnDisable, kMethodPrivate),
    COVANE_METHOD(WindowAutoYaw, CoroutineUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(WindowAutoYawClass, With(Game::DeclareGameClass("WindowAutoYaw", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(WindowAutoYaw)), kYawFields, kYawMethods))

constexpr FieldDef kTiltFields[] = {
    COVANE_FIELD(WindowDragTilt, updateOrder, kFieldPublic),
    COVANE_FIELD(WindowDragTilt, degrees, kFieldPublic),
    COVANE_FIELD(WindowDragTilt, lastPosition, kRunTime),
    COVANE_FIELD(WindowDragTilt, trans, kRunTime),
    COVANE_FIELD(WindowDragTilt, angle, kRunTime),
    COVANE_FIELD(WindowDragTilt, init, kRunTime),
};
// Construct is listed as ".ctor", which gives `degrees` its default when an object is made.
constexpr MethodDef kTiltMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WindowDragTilt::Construct, kMethodPublic),
    COVANE_METHOD(WindowDragTilt, Start, kMethodPrivate),
    COVANE_METHOD(WindowDragTilt, OnEnable, kMethodPrivate),
    COVANE_METHOD(WindowDragTilt, CoroutineUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(WindowDragTiltClass, With(Game::DeclareGameClass("WindowDragTilt", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(WindowDragTilt)), kTiltFields, kTiltMethods))
}
