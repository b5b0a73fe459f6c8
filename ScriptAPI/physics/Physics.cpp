#include "ScriptAPI/physics/Physics.h"

#include <cstddef>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"

static_assert(sizeof(KemraEngine::ContactPoint) == 32, "a contact point is 32 bytes: point, normal and two instance IDs");

namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr ClassDef DeclareComponent(const char* name, const char* parent, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, parent, kTypePublic, size);
}

KEMRA_ENGINE_CLASS(PhysicMaterial, DeclareEngineClass("KemraEngine", "PhysicMaterial", "KemraEngine.Object", kTypePublic | kTypeSealed,
    sizeof(PhysicMaterial)))
KEMRA_ENGINE_CLASS(Collider, DeclareComponent("Collider", "KemraEngine.Component", sizeof(Collider)))
KEMRA_ENGINE_CLASS(BoxCollider, DeclareComponent("BoxCollider", "KemraEngine.Collider", sizeof(BoxCollider)))
KEMRA_ENGINE_CLASS(SphereCollider, DeclareComponent("SphereCollider", "KemraEngine.Collider", sizeof(SphereCollider)))
KEMRA_ENGINE_CLASS(Rigidbody, DeclareComponent("Rigidbody", "KemraEngine.Component", sizeof(Rigidbody)))

constexpr FieldDef kContactPointFields[] = {COVANE_FIELD(ContactPoint, m_Point, kFieldPrivate),
    COVANE_FIELD(ContactPoint, m_Normal, kFieldPrivate), COVANE_FIELD(ContactPoint, m_ThisColliderInstanceID, kFieldPrivate),
    COVANE_FIELD(ContactPoint, m_OtherColliderInstanceID, kFieldPrivate)};
KEMRA_ENGINE_CLASS(ContactPoint, WithFields(DeclareEngineClass("KemraEngine", "ContactPoint", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(ContactPoint)), kContactPointFields))

constexpr FieldDef kCollisionFields[] = {COVANE_FIELD(Collision, m_Impulse, kFieldPrivate),
    COVANE_FIELD(Collision, m_RelativeVelocity, kFieldPrivate), COVANE_FIELD(Collision, m_Rigidbody, kFieldPrivate),
    COVANE_FIELD(Collision, m_Collider, kFieldPrivate),
    COVANE_FIELD_TYPED(Collision, m_Contacts, "KemraEngine.ContactPoint[]", kFieldPrivate)};
KEMRA_ENGINE_CLASS(Collision, WithFields(DeclareEngineClass("KemraEngine", "Collision", "System.Object", kTypePublic,
    sizeof(Collision)), kCollisionFields))

KEMRA_ENGINE_CLASS(ControllerColliderHit, DeclareEngineClass("KemraEngine", "ControllerColliderHit", "System.Object", kTypePublic,
    sizeof(ControllerColliderHit)))
KEMRA_ENGINE_CLASS(ClothSphereColliderPair, DeclareEngineClass("KemraEngine", "ClothSphereColliderPair", "System.Object",
    kTypePublic, sizeof(ClothSphereColliderPair)))
}
}

static_assert(sizeof(KemraEngine::RaycastHit) == 48 && offsetof(KemraEngine::RaycastHit, m_Collider) == 40,
    "scripts hold the engine's hit record");

namespace KemraEngine
{
namespace
{
using namespace covane;

KEMRA_ENGINE_CLASS(JointClass, DeclareEngineClass("KemraEngine", "Joint", "KemraEngine.Component", kTypePublic, sizeof(Joint)))
KEMRA_ENGINE_CLASS(SpringJointClass, DeclareEngineClass("KemraEngine", "SpringJoint", "KemraEngine.Joint", kTypePublic | kTypeSealed,
    sizeof(SpringJoint)))
KEMRA_ENGINE_ENUM(QueryTriggerInteractionEnum, "KemraEngine", "QueryTriggerInteraction")
constexpr FieldDef kRaycastHitFields[] = {COVANE_FIELD(RaycastHit, m_Point, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Normal, kFieldPrivate),
    COVANE_FIELD(RaycastHit, m_FaceID, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Distance, kFieldPrivate),
    COVANE_FIELD(RaycastHit, m_UV, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Collider, kFieldPrivate)};
KEMRA_ENGINE_CLASS(RaycastHitClass, WithFields(DeclareEngineClass("KemraEngine", "RaycastHit", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(RaycastHit)), kRaycastHitFields))
KEMRA_ENGINE_CLASS(PhysicsClass, DeclareEngineClass("KemraEngine", "Physics", "System.Object", kTypePublic | kTypeSealed, sizeof(covane::Object)))

Vector3f* Native(Vector3* value)
{
    return reinterpret_cast<Vector3f*>(value);
}

Quaternionf* Native(Quaternion* value)
{
    return reinterpret_cast<Quaternionf*>(value);
}

int32_t ScriptBool(bool value)
{
    return value ? 1 : 0;
}
}

#define PHYSICS_NATIVE(Signature, key) \
    static InternalCallSlot<Signature> s_Native; \
    return s_Native.Get(key)

bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    // The native's hit record is the engine's layout, which RaycastHit is.
    PHYSICS_NATIVE(bool(Vector3f*, Vector3f*, void*, float, int32_t, int32_t),
        "KemraEngine.Physics::INTERNAL_CALL_Internal_Raycast(KemraEngine.Vector3&,KemraEngine.Vector3&,KemraEngine.RaycastHit&,System.Single,"
        "System.Int32,KemraEngine.QueryTriggerInteraction)")(Native(&origin), Native(&direction), hitInfo, maxDistance, layerMask,
        static_cast<int32_t>(queryTriggerInteraction));
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    RaycastHit hit{};
    return Internal_Raycast(origin, direction, &hit, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

float Rigidbody::get_drag()
{
    PHYSICS_NATIVE(float(ScriptingObjectPtr), "KemraEngine.Rigidbody::get_drag()")(this);
}

void Rigidbody::set_drag(float value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.Rigidbody::set_drag(System.Single)")(this, value);
}

float Rigidbody::get_angularDrag()
{
    PHYSICS_NATIVE(float(ScriptingObjectPtr), "KemraEngine.Rigidbody::get_angularDrag()")(this);
}

void Rigidbody::set_angularDrag(float value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.Rigidbody::set_angularDrag(System.Single)")(this, value);
}

bool Rigidbody::get_isKinematic()
{
    PHYSICS_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.Rigidbody::get_isKinematic()")(this);
}

void Rigidbody::set_isKinematic(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Rigidbody::set_isKinematic(System.Boolean)")(this, ScriptBool(value));
}

void Rigidbody::set_freezeRotation(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Rigidbody::set_freezeRotation(System.Boolean)")(this, ScriptBool(value));
}

Vector3 Rigidbody::get_centerOfMass()
{
    static InternalCallSlot<void(ScriptingObjectPtr, Vector3f*)> s_Native;
    Vector3 value{};
    s_Native.Get("KemraEngine.Rigidbody::INTERNAL_get_centerOfMass(KemraEngine.Vector3&)")(this, Native(&value));
    return value;
}

Quaternion Rigidbody::get_rotation()
{
    static InternalCallSlot<void(ScriptingObjectPtr, Quaternionf*)> s_Native;
    Quaternion value{};
    s_Native.Get("KemraEngine.Rigidbody::INTERNAL_get_rotation(KemraEngine.Quaternion&)")(this, Native(&value));
    return value;
}

void Rigidbody::MoveRotation(Quaternion rotation)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Quaternionf*), "KemraEngine.Rigidbody::INTERNAL_CALL_MoveRotation(KemraEngine.Rigidbody,KemraEngine.Quaternion&)")(
        this, Native(&rotation));
}

Rigidbody* Joint::get_connectedBody()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Rigidbody*>(s_Native.Get("KemraEngine.Joint::get_connectedBody()")(this));
}

void Joint::set_connectedBody(Rigidbody* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "KemraEngine.Joint::set_connectedBody(KemraEngine.Rigidbody)")(this, value);
}

void Joint::set_anchor(Vector3 value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.Joint::INTERNAL_set_anchor(KemraEngine.Vector3&)")(this, Native(&value));
}

void SpringJoint::set_spring(float value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.SpringJoint::set_spring(System.Single)")(this, value);
}

void SpringJoint::set_damper(float value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.SpringJoint::set_damper(System.Single)")(this, value);
}

void SpringJoint::set_maxDistance(float value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.SpringJoint::set_maxDistance(System.Single)")(this, value);
}

bool Collider::get_enabled()
{
    PHYSICS_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.Collider::get_enabled()")(this);
}

void Collider::set_enabled(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Collider::set_enabled(System.Boolean)")(this, ScriptBool(value));
}

Rigidbody* Collider::get_attachedRigidbody()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Rigidbody*>(s_Native.Get("KemraEngine.Collider::get_attachedRigidbody()")(this));
}

void Collider::set_isTrigger(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Collider::set_isTrigger(System.Boolean)")(this, ScriptBool(value));
}

void Collider::set_material(PhysicMaterial* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "KemraEngine.Collider::set_material(KemraEngine.PhysicMaterial)")(this, value);
}

Bounds Collider::get_bounds()
{
    static InternalCallSlot<void(ScriptingObjectPtr, AABB*)> s_Native;
    Bounds value{};
    s_Native.Get("KemraEngine.Collider::INTERNAL_get_bounds(KemraEngine.Bounds&)")(this, reinterpret_cast<AABB*>(&value));
    return value;
}

Vector3 BoxCollider::get_center()
{
    static InternalCallSlot<void(ScriptingObjectPtr, Vector3f*)> s_Native;
    Vector3 value{};
    s_Native.Get("KemraEngine.BoxCollider::INTERNAL_get_center(KemraEngine.Vector3&)")(this, Native(&value));
    return value;
}

void BoxCollider::set_center(Vector3 value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_set_center(KemraEngine.Vector3&)")(this, Native(&value));
}

Vector3 BoxCollider::get_size()
{
    static InternalCallSlot<void(ScriptingObjectPtr, Vector3f*)> s_Native;
    Vector3 value{};
    s_Native.Get("KemraEngine.BoxCollider::INTERNAL_get_size(KemraEngine.Vector3&)")(this, Native(&value));
    return value;
}

void BoxCollider::set_size(Vector3 value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_set_size(KemraEngine.Vector3&)")(this, Native(&value));
}

#undef PHYSICS_NATIVE
}
