/*
 * Camera and scene scripts: three steer a camera towards a target in LateUpdate, one lets the
 * mouse pull physics bodies about, and one runs a chosen action when a collider enters. The
 * scripts do not call each other; they share only the small transform and rotation helpers at the
 * top. In each, Construct fills in the default settings and the per-frame or trigger callback does
 * the work. The mouse drag spans frames: Update picks a body and attaches a joint, then a
 * coroutine moves that joint until the button is released. The tables at the end register the
 * classes, with their fields and methods, with the script runtime.
 */
#include "Game/Effects/CameraScripts.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Quaternion;
using KemraEngine::Transform;
using KemraEngine::Vector3;

namespace
{
// The scripts' mouse axes.
constexpr const char* kMouseX = "Mouse X";
constexpr const char* kMouseY = "Mouse Y";
constexpr const char* kJointObjectName = "Rigidbody dragger";
// Fixed scale for mouse movement, used instead of the frame time because the axis already reports
// movement per frame. With orbitSpeedX at 250, an axis value of 1 turns the camera 250 * 0.02 = 5
// degrees.
constexpr float kAxisStep = 0.02f;

// The component is dereferenced without a null test, so callers pass this or an object they have
// already checked.
Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}

// Stops physics from turning an object whose rotation a script sets itself. Objects without a
// Rigidbody are left as they are.
void FreezeRotationOf(KemraEngine::Component* component)
{
    if (auto* body = component->GetComponent<KemraEngine::Rigidbody>())
        body->set_freezeRotation(true);
}
}

// ---- MouseOrbitCamera ----

void MouseOrbitCamera::Construct()
{
    orbitDistance = 10.0f;
    orbitSpeedX = 250.0f;
    orbitSpeedY = 120.0f;
    orbitMinY = -20;
    orbitMaxY = 80;
}

void MouseOrbitCamera::Start()
{
    // Starts from the rotation set in the scene, so the view does not jump to zero yaw. Yaw is the
    // turn about y and pitch the turn about x, hence the crossed names.
    const Vector3 angles = TransformOf(this)->get_eulerAngles();
    orbitX = angles.y;
    orbitY = angles.x;
    FreezeRotationOf(this);
}

// Takes off or adds at most one full turn before clamping: with limits -20 and 80, 370 becomes 10
// and stays 10, while -370 becomes -10. Exactly 360 is not wrapped and clamps to 80.
float MouseOrbitCamera::ClampAngle(float angle, float min, float max)
{
    if (angle < -360.0f)
        angle += 360.0f;
    if (angle > 360.0f)
        angle -= 360.0f;
    return KemraEngine::Mathf::Clamp(angle, min, max);
}

void MouseOrbitCamera::LateUpdate()
{
    if (!orbitTarget)
        return;
    orbitX += KemraEngine::Input::GetAxis(covane::StringNew(kMouseX)) * orbitSpeedX * kAxisStep;
    // Subtracted, so a positive mouse movement lowers the pitch angle. Only pitch is limited; yaw
    // accumulates freely, which lets the camera circle the target without end.
    orbitY -= KemraEngine::Input::GetAxis(covane::StringNew(kMouseY)) * orbitSpeedY * kAxisStep;
    orbitY = ClampAngle(orbitY, static_cast<float>(orbitMinY), static_cast<float>(orbitMaxY));
    const Quaternion rotation = Quaternion::Euler(orbitY, orbitX, 0.0f);
    // Rotates an offset straight back along z and adds it to the target position. With both angles
    // at 0 and a distance of 10, the camera sits 10 units behind the target on z, and the same
    // rotation makes it face the target.
    const Vector3 position =
        Quaternion::op_Multiply(rotation, Vector3(0.0f, 0.0f, -orbitDistance)) + orbitTarget->get_position();
    Transform* own = TransformOf(this);
    own->set_rotation(rotation);
    own->set_position(position);
}

// ---- SmoothFollowCamera ----

void SmoothFollowCamera::Construct()
{
    followDistance = 10.0f;
    followHeight = 5.0f;
    followHeightDamping = 2.0f;
    followTurnDamping = 3.0f;
}

void SmoothFollowCamera::LateUpdate()
{
    if (!followTarget)
        return;
    Transform* own = TransformOf(this);
    const float wantedAngle = followTarget->get_eulerAngles().y;
    const float wantedHeight = followTarget->get_position().y + followHeight;
    const float delta = KemraEngine::Time::get_deltaTime();
    // LerpAngle takes the short way round, so going from 350 to 10 passes through 0 and not back
    // through 180. At the default damping of 3 and a frame of 0.02 s, 6% of the remaining angle is
    // covered.
    const float angle = KemraEngine::Mathf::LerpAngle(own->get_eulerAngles().y, wantedAngle, followTurnDamping * delta);
    // Height closes its gap separately from yaw: with damping 2 and a frame of 0.02 s, 4% of the
    // difference is covered, so a gap of 5 shrinks by 0.2.
    const float height = KemraEngine::Mathf::Lerp(own->get_position().y, wantedHeight, followHeightDamping * delta);
    const Quaternion rotation = Quaternion::Euler(0.0f, angle, 0.0f);
    Vector3 position = followTarget->get_position();
    // Steps back from the target along the smoothed yaw. The rotation has no pitch, so the
    // horizontal distance stays at followDistance; the y value is replaced by the smoothed height
    // on the next line.
    position = position - Quaternion::op_Multiply(rotation, Vector3(0.0f, 0.0f, 1.0f)) * followDistance;
    own->set_position(Vector3(position.x, height, position.z));
    // Must follow the move, since the aim depends on the new position. It also leaves the camera
    // with the smoothed yaw, which the next frame reads back as its starting angle.
    own->LookAt(followTarget.Get());
}

// ---- SmoothLookAtCamera ----

void SmoothLookAtCamera::Construct()
{
    lookDamping = 6.0f;
    lookSmooth = true;
}

void SmoothLookAtCamera::Start() { FreezeRotationOf(this); }

void SmoothLookAtCamera::LateUpdate()
{
    if (!lookTarget)
        return;
    Transform* own = TransformOf(this);
    if (!lookSmooth)
    {
        own->LookAt(lookTarget.Get());
        return;
    }
    // The direction runs from the camera to the target; swapping the operands would turn the
    // camera away from it.
    const Quaternion wanted = Quaternion::LookRotation(lookTarget->get_position() - own->get_position());
    // Covers a share of the remaining turn each frame: damping 6 and a frame of 0.02 s give 0.12,
    // so the turn slows as it nears the target.
    own->set_rotation(Quaternion::Slerp(own->get_rotation(), wanted, KemraEngine::Time::get_deltaTime() * lookDamping));
}

// ---- RigidbodyMouseDrag ----

void RigidbodyMouseDrag::Construct()
{
    dragSpring = 50.0f;
    dragDamper = 5.0f;
    dragDrag = 10.0f;
    dragAngularDrag = 5.0f;
    dragDistance = 0.2f;
}

// A camera on the same object wins over the main camera. The result can be missing when there is
// neither, which is why Update tests it before casting a ray.
KemraEngine::Camera* RigidbodyMouseDrag::FindCamera()
{
    if (auto* own = GetComponent<KemraEngine::Camera>())
        return own;
    return KemraEngine::Camera::get_main();
}

void RigidbodyMouseDrag::Update()
{
    // Reacts only to the press itself; while the button stays down, DragObject does the work.
    if (!KemraEngine::Input::GetMouseButtonDown(0))
        return;
    KemraEngine::Camera* camera = FindCamera();
    if (!Game::IsLive(camera))
        return;
    const KemraEngine::Ray ray = camera->ScreenPointToRay(KemraEngine::Input::get_mousePosition());
    KemraEngine::RaycastHit hit{};
    if (!KemraEngine::Physics::Raycast(ray.origin, ray.direction, &hit, kReach))
        return;
    KemraEngine::Rigidbody* body = hit.get_rigidbody();
    // Kinematic bodies are not moved by joint forces, so a spring could not pull them.
    if (!Game::IsLive(body) || body->get_isKinematic())
        return;
    // The holder object and its joint are made on the first successful grab and reused by later
    // ones while the joint is still live.
    if (!Game::IsLive(dragJoint))
    {
        KemraEngine::GameObject* holder = KemraEngine::GameObject::New(covane::StringNew(kJointObjectName));
        KemraEngine::Rigidbody* holderBody = holder->AddComponent<KemraEngine::Rigidbody>();
        dragJoint = holder->AddComponent<KemraEngine::SpringJoint>();
        // Kinematic, so the holder stays where the script puts it and the spring pulls the grabbed
        // body towards it, not the other way round.
        holderBody->set_isKinematic(true);
    }
    Transform* jointTransform = TransformOf(dragJoint);
    // Placed before the anchor is set, because the anchor is expressed in the holder's local space
    // and the conversion below depends on this position.
    jointTransform->set_position(hit.get_point());
    if (anchorAtMassCentre)
    {
        const Vector3 centre = TransformOf(this)->TransformDirection(body->get_centerOfMass()) +
            TransformOf(body)->get_position();
        dragJoint->set_anchor(jointTransform->InverseTransformPoint(centre));
    }
    else
        dragJoint->set_anchor(Vector3(0.0f, 0.0f, 0.0f));
    dragJoint->set_spring(dragSpring);
    dragJoint->set_damper(dragDamper);
    dragJoint->set_maxDistance(dragDistance);
    // Connected before the coroutine starts, since DragObject takes the body from the joint and
    // not from a parameter.
    dragJoint->set_connectedBody(body);
    // The routine is started by name, so its distance argument travels as a boxed value.
    StartCoroutineNamed(covane::StringNew(kDragRoutine), Game::Box(hit.get_distance()));
}

// Swaps in the drag settings for the length of the grab and puts the old ones back on release. The
// distance is measured along the mouse ray, so the holder keeps the depth at which the body was
// hit.
covane::CoroutineEnumerator* RigidbodyMouseDrag::DragObject(float distance)
{
    KemraEngine::Rigidbody* body = dragJoint->get_connectedBody();
    // Read before the overrides are written; these locals live in the coroutine across frames and
    // are the only record of the body's own values.
    const float oldDrag = body->get_drag();
    const float oldAngularDrag = body->get_angularDrag();
    body->set_drag(dragDrag);
    body->set_angularDrag(dragAngularDrag);
    KemraEngine::Camera* camera = FindCamera();
    while (KemraEngine::Input::GetMouseButton(0))
    {
        const KemraEngine::Ray ray = camera->ScreenPointToRay(KemraEngine::Input::get_mousePosition());
        TransformOf(dragJoint)->set_position(ray.GetPoint(distance));
        // Gives control back until the next frame; without it the loop would never let the input
        // state change.
        co_yield nullptr;
    }
    // Read from the joint again because the body may have been destroyed during the drag; in that
    // case nothing is restored.
    if (KemraEngine::Rigidbody* connected = dragJoint->get_connectedBody(); Game::IsLive(connected))
    {
        connected->set_drag(oldDrag);
        connected->set_angularDrag(oldAngularDrag);
        // Lets the body go but keeps the holder and joint for the next grab.
        dragJoint->set_connectedBody(nullptr);
    }
}

// ---- TriggerActionComponent ----

void TriggerActionComponent::Construct()
{
    // By default the target is activated, on the first trigger.
    triggerAction = 2;
    remainingTriggers = 1;
}

void TriggerActionComponent::OnTriggerEnter(KemraEngine::Collider*) { DoActivateTrigger(); }

// Counts calls down and acts on the one that finds the counter at 1. With remainingTriggers at 3,
// two calls do nothing and the third acts; later calls find 0 or less and are ignored, unless
// alwaysTrigger is set, which makes every call act.
void TriggerActionComponent::DoActivateTrigger()
{
    // The counter drops on every call, including those that do nothing and those let through by
    // alwaysTrigger.
    const int32_t before = remainingTriggers--;
    if (before != 1 && !alwaysTrigger)
        return;
    // The two classes are looked up on the first call that gets this far and then kept.
    static covane::Class* behaviourClass = covane::ClassFromFullName(KemraEngine::Behaviour::kScriptTypeName);
    static covane::Class* gameObjectClass = covane::ClassFromFullName(KemraEngine::GameObject::kScriptTypeName);
    // Without an assigned target, the action applies to the object carrying this component.
    KemraEngine::Object* target =
        triggerTarget ? triggerTarget.Get() : static_cast<KemraEngine::Object*>(get_gameObject());
    // The target may be any engine object, so its type is tested before the cast. A GameObject
    // target leaves this null, and action 3 then does nothing.
    auto* behaviour = covane::ObjectIsInstanceOf(target, behaviourClass) ? static_cast<KemraEngine::Behaviour*>(target)
                                                                          : nullptr;
    // A GameObject is used directly and a Behaviour leads to the object it sits on. Any other type
    // leaves owner null, and the actions below skip it.
    KemraEngine::GameObject* owner = covane::ObjectIsInstanceOf(target, gameObjectClass)
        ? static_cast<KemraEngine::GameObject*>(target)
        : behaviour != nullptr ? behaviour->get_gameObject()
                               : nullptr;
    switch (triggerAction)
    {
    case 0:
        // ReceiverOptional makes it acceptable that no script answers the message.
        if (owner != nullptr)
            owner->BroadcastMessageWithOptions(covane::StringNew(kBroadcastMessage),
                KemraEngine::SendMessageOptions::ReceiverOptional);
        break;
    case 1:
        if (replacementSource && owner != nullptr)
        {
            // The replacement takes over position and rotation, so both are read before the owner
            // is destroyed. With no replacement assigned, the owner is kept.
            Transform* place = static_cast<Transform*>(owner->get_transform());
            KemraEngine::Object::InstantiateAt(replacementSource.Get(), place->get_position(), place->get_rotation());
            KemraEngine::Object::DestroyNow(owner);
        }
        break;
    case 2:
        if (owner != nullptr)
            owner->set_active(true);
        break;
    case 3:
        // Enables just the one component, whereas action 2 activates the whole object.
        if (behaviour != nullptr)
            behaviour->set_enabled(true);
        break;
    case 4:
        if (owner != nullptr)
            if (auto* animation = owner->GetComponent<KemraEngine::Animation>())
                animation->PlayDefault();
        break;
    case 5:
        if (owner != nullptr)
            owner->set_active(false);
        break;
    // An unknown action is ignored, though the call has still been counted.
    default:
        break;
    }
}

namespace
{
using namespace covane;

// The running angles are registered as private, apart from the public settings.
constexpr FieldDef kOrbitFields[] = {
    COVANE_FIELD(MouseOrbitCamera, orbitTarget, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitDistance, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitSpeedX, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitSpeedY, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitMinY, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitMaxY, kFieldPublic),
    COVANE_FIELD(MouseOrbitCamera, orbitX, kFieldPrivate),
    COVANE_FIELD(MouseOrbitCamera, orbitY, kFieldPrivate),
};
// Construct is registered as the constructor, which is how the defaults get applied to a new
// instance.
constexpr MethodDef kOrbitMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MouseOrbitCamera::Construct, kMethodPublic),
    COVANE_METHOD(MouseOrbitCamera, Start, kMethodPrivate),
    COVANE_METHOD(MouseOrbitCamera, LateUpdate, kMethodPrivate),
    COVANE_METHOD(MouseOrbitCamera, ClampAngle, kMethodPublic | kMethodStatic),
};
// Joins the two tables to the class name, its base class and the instance size, which sizeof keeps
// in step with the struct.
KEMRA_GAME_CLASS(MouseOrbitCameraClass, With(Game::DeclareGameClass("MouseOrbitCamera", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MouseOrbitCamera)), kOrbitFields, kOrbitMethods))

constexpr FieldDef kFollowFields[] = {
    COVANE_FIELD(SmoothFollowCamera, followTarget, kFieldPublic),
    COVANE_FIELD(SmoothFollowCamera, followDistance, kFieldPublic),
    COVANE_FIELD(SmoothFollowCamera, followHeight, kFieldPublic),
    COVANE_FIELD(SmoothFollowCamera, followHeightDamping, kFieldPublic),
    COVANE_FIELD(SmoothFollowCamera, followTurnDamping, kFieldPublic),
};
constexpr MethodDef kFollowMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SmoothFollowCamera::Construct, kMethodPublic),
    COVANE_METHOD(SmoothFollowCamera, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(SmoothFollowCameraClass, With(Game::DeclareGameClass("SmoothFollowCamera",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(SmoothFollowCamera)), kFollowFields,
    kFollowMethods))

constexpr FieldDef kLookFields[] = {
    COVANE_FIELD(SmoothLookAtCamera, lookTarget, kFieldPublic),
    COVANE_FIELD(SmoothLookAtCamera, lookDamping, kFieldPublic),
    COVANE_FIELD(SmoothLookAtCamera, lookSmooth, kFieldPublic),
};
constexpr MethodDef kLookMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &SmoothLookAtCamera::Construct, kMethodPublic),
    COVANE_METHOD(SmoothLookAtCamera, Start, kMethodPrivate),
    COVANE_METHOD(SmoothLookAtCamera, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(SmoothLookAtCameraClass, With(Game::DeclareGameClass("SmoothLookAtCamera",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(SmoothLookAtCamera)), kLookFields,
    kLookMethods))

constexpr FieldDef kDragFields[] = {
    COVANE_FIELD(RigidbodyMouseDrag, dragSpring, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, dragDamper, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, dragDrag, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, dragAngularDrag, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, dragDistance, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, anchorAtMassCentre, kFieldPublic),
    COVANE_FIELD(RigidbodyMouseDrag, dragJoint, kFieldPrivate | kFieldNotSerialized),
};
// DragObject is listed here as well, since Update starts its routine by name and not by a direct
// call.
constexpr MethodDef kDragMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RigidbodyMouseDrag::Construct, kMethodPublic),
    COVANE_METHOD(RigidbodyMouseDrag, Update, kMethodPrivate),
    COVANE_METHOD(RigidbodyMouseDrag, DragObject, kMethodPrivate),
    COVANE_METHOD(RigidbodyMouseDrag, FindCamera, kMethodPrivate),
};
KEMRA_GAME_CLASS(RigidbodyMouseDragClass, With(Game::DeclareGameClass("RigidbodyMouseDrag",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(RigidbodyMouseDrag)), kDragFields,
    kDragMethods))

constexpr FieldDef kTriggerFields[] = {
    COVANE_FIELD(TriggerActionComponent, triggerAction, kFieldPublic),
    COVANE_FIELD(TriggerActionComponent, triggerTarget, kFieldPublic),
    COVANE_FIELD(TriggerActionComponent, replacementSource, kFieldPublic),
    COVANE_FIELD(TriggerActionComponent, remainingTriggers, kFieldPublic),
    COVANE_FIELD(TriggerActionComponent, alwaysTrigger, kFieldPublic),
};
// DoActivateTrigger is public, so other code can set off the action without a collider; such calls
// use up the same counter.
constexpr MethodDef kTriggerMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TriggerActionComponent::Construct, kMethodPublic),
    COVANE_METHOD(TriggerActionComponent, OnTriggerEnter, kMethodPrivate),
    COVANE_METHOD(TriggerActionComponent, DoActivateTrigger, kMethodPublic),
};
KEMRA_GAME_CLASS(TriggerActionComponentClass, With(Game::DeclareGameClass("TriggerActionComponent",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(TriggerActionComponent)), kTriggerFields,
    kTriggerMethods))

KEMRA_GAME_CLASS(FirstPassEmptyBehaviourGClass, Game::DeclareGameClass("FirstPassEmptyBehaviourG",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(FirstPassEmptyBehaviourG)))
KEMRA_GAME_CLASS(FirstPassEmptyBehaviourHClass, Game::DeclareGameClass("FirstPassEmptyBehaviourH",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(FirstPassEmptyBehaviourH)))
KEMRA_GAME_CLASS(FirstPassEmptyObjectCClass, Game::DeclareGameClass("FirstPassEmptyObjectC", "System.Object",
    kTypePublic, sizeof(FirstPassEmptyObjectC)))
KEMRA_GAME_CLASS(FirstPassEmptyObjectDClass, Game::DeclareGameClass("FirstPassEmptyObjectD", "System.Object",
    kTypePublic, sizeof(FirstPassEmptyObjectD)))
}
