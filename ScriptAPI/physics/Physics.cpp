/*
 * Carries physics calls from scripts to the engine and declares the physics classes to the script
 * runtime. The raycasts defined here narrow to Internal_Raycast and from there to one native.
 * Vector, rotation and bounds properties go through a local variable whose address an INTERNAL_
 * method passes on, so the engine reads or writes script values in place and the layouts on both
 * sides must agree. Collision and hit records already hold their references; their accessors
 * choose or check one before forwarding to it, and Required turns a null one into a script
 * exception.
 */
#include "ScriptAPI/physics/Physics.h"

#include <cstddef>

#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/GameObject.h"

// Two vectors of 12 bytes and two 4-byte IDs make the 32. ContactEnumerator steps through the
// contact array with this size, so another field or padding would make it read the wrong elements.
static_assert(sizeof(KemraEngine::ContactPoint) == 32, "a contact point is 32 bytes: point, normal and two instance IDs");

namespace KemraEngine
{
namespace
{
using namespace covane;

// Shorthand for public classes that are left unsealed, so others can name them as parent. The
// sealed ones call DeclareEngineClass themselves to add that flag.
constexpr ClassDef DeclareComponent(const char* name, const char* parent, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, parent, kTypePublic, size);
}

// Its parent is KemraEngine.Object rather than Component: a material is an asset-like object that
// Collider::set_material takes by reference.
KEMRA_ENGINE_CLASS(PhysicMaterial, DeclareEngineClass("KemraEngine", "PhysicMaterial", "KemraEngine.Object", kTypePublic | kTypeSealed,
    sizeof(PhysicMaterial)))
constexpr uint32_t kPublic = kMethodPublic;

// The INTERNAL_ method is registered as private beside the public property it serves, so that both
// names exist on the script side.
constexpr MethodDef kColliderMethods[] = {
    COVANE_METHOD(Collider, get_enabled, kPublic),
    COVANE_METHOD(Collider, set_enabled, kPublic),
    COVANE_METHOD(Collider, get_attachedRigidbody, kPublic),
    COVANE_METHOD(Collider, set_isTrigger, kPublic),
    COVANE_METHOD(Collider, set_material, kPublic),
    COVANE_METHOD(Collider, get_bounds, kPublic),
    COVANE_METHOD(Collider, INTERNAL_get_bounds, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(Collider, WithMethods(DeclareComponent("Collider", "KemraEngine.Component", sizeof(Collider)), kColliderMethods))
constexpr MethodDef kBoxColliderMethods[] = {
    COVANE_METHOD(BoxCollider, get_center, kPublic),
    COVANE_METHOD(BoxCollider, set_center, kPublic),
    COVANE_METHOD(BoxCollider, get_size, kPublic),
    COVANE_METHOD(BoxCollider, set_size, kPublic),
    COVANE_METHOD(BoxCollider, get_extents, kPublic),
    COVANE_METHOD(BoxCollider, INTERNAL_get_center, kMethodPrivate),
    COVANE_METHOD(BoxCollider, INTERNAL_set_center, kMethodPrivate),
    COVANE_METHOD(BoxCollider, INTERNAL_get_size, kMethodPrivate),
    COVANE_METHOD(BoxCollider, INTERNAL_set_size, kMethodPrivate),
};
// Names Collider as parent, so the members registered for Collider, such as get_bounds, are
// inherited and not listed again.
KEMRA_ENGINE_CLASS(BoxCollider, WithMethods(DeclareComponent("BoxCollider", "KemraEngine.Collider", sizeof(BoxCollider)),
    kBoxColliderMethods))
KEMRA_ENGINE_CLASS(SphereCollider, DeclareComponent("SphereCollider", "KemraEngine.Collider", sizeof(SphereCollider)))
constexpr MethodDef kRigidbodyMethods[] = {
    COVANE_METHOD(Rigidbody, get_drag, kPublic),
    COVANE_METHOD(Rigidbody, set_drag, kPublic),
    COVANE_METHOD(Rigidbody, get_angularDrag, kPublic),
    COVANE_METHOD(Rigidbody, set_angularDrag, kPublic),
    COVANE_METHOD(Rigidbody, get_isKinematic, kPublic),
    COVANE_METHOD(Rigidbody, set_isKinematic, kPublic),
    COVANE_METHOD(Rigidbody, set_freezeRotation, kPublic),
    COVANE_METHOD(Rigidbody, get_centerOfMass, kPublic),
    COVANE_METHOD(Rigidbody, get_rotation, kPublic),
    COVANE_METHOD(Rigidbody, MoveRotation, kPublic),
    COVANE_METHOD(Rigidbody, INTERNAL_get_centerOfMass, kMethodPrivate),
    COVANE_METHOD(Rigidbody, INTERNAL_get_rotation, kMethodPrivate),
    COVANE_METHOD(Rigidbody, INTERNAL_CALL_MoveRotation, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Rigidbody, WithMethods(DeclareComponent("Rigidbody", "KemraEngine.Component", sizeof(Rigidbody)),
    kRigidbodyMethods))

constexpr FieldDef kContactPointFields[] = {COVANE_FIELD(ContactPoint, m_Point, kFieldPrivate),
    COVANE_FIELD(ContactPoint, m_Normal, kFieldPrivate), COVANE_FIELD(ContactPoint, m_ThisColliderInstanceID, kFieldPrivate),
    COVANE_FIELD(ContactPoint, m_OtherColliderInstanceID, kFieldPrivate)};
// A value type carries no object header in its C++ struct, while a boxed instance does, so the
// header size is added here. The reference classes in this file pass a plain sizeof.
KEMRA_ENGINE_CLASS(ContactPoint, WithFields(DeclareEngineClass("KemraEngine", "ContactPoint", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(ContactPoint)), kContactPointFields))

constexpr FieldDef kCollisionFields[] = {COVANE_FIELD(Collision, m_Impulse, kFieldPrivate),
    COVANE_FIELD(Collision, m_RelativeVelocity, kFieldPrivate), COVANE_FIELD(Collision, m_Rigidbody, kFieldPrivate),
    COVANE_FIELD(Collision, m_Collider, kFieldPrivate),
    COVANE_FIELD_TYPED(Collision, m_Contacts, "KemraEngine.ContactPoint[]", kFieldPrivate)};
constexpr MethodDef kCollisionMethods[] = {
    COVANE_METHOD(Collision, get_impulse, kPublic),
    COVANE_METHOD(Collision, get_relativeVelocity, kPublic),
    COVANE_METHOD(Collision, get_rigidbody, kPublic),
    COVANE_METHOD(Collision, get_collider, kPublic),
    COVANE_METHOD(Collision, get_contacts, kPublic),
    COVANE_METHOD(Collision, get_transform, kPublic),
    COVANE_METHOD(Collision, get_gameObject, kPublic),
    COVANE_METHOD(Collision, get_other, kPublic),
    COVANE_METHOD(Collision, GetEnumerator, kPublic | kMethodVirtual),
    COVANE_METHOD(Collision, get_impactVelocity, kPublic),
    COVANE_METHOD(Collision, get_frictionSum, kPublic),
};
// The helper With takes only fields and methods, so a lambda called on the spot adds the interface
// name before the definition is registered. IEnumerable is what lets scripts loop over a collision
// with foreach.
KEMRA_ENGINE_CLASS(Collision, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "Collision", "System.Object", kTypePublic, sizeof(Collision)),
        kCollisionFields, kCollisionMethods);
    def.interfaces = "System.Collections.IEnumerable";
    return def;
}())

constexpr FieldDef kContactEnumeratorFields[] = {
    COVANE_FIELD_TYPED(ContactEnumerator, contacts, "KemraEngine.ContactPoint[]", kFieldPrivate),
    COVANE_FIELD(ContactEnumerator, currentIndex, kFieldPrivate),
};
// These are virtual so that calls made through the IEnumerator interface reach them.
constexpr MethodDef kContactEnumeratorMethods[] = {
    COVANE_METHOD(ContactEnumerator, get_Current, kPublic | kMethodVirtual),
    COVANE_METHOD(ContactEnumerator, MoveNext, kPublic | kMethodVirtual),
    COVANE_METHOD(ContactEnumerator, Reset, kPublic | kMethodVirtual),
};
// The script name is Enumerator, nested in Collision, while the C++ struct has a name of its own.
// GetEnumerator looks the class up by ContactEnumerator::kScriptTypeName, so that constant and
// this declaration must stay in step.
KEMRA_ENGINE_CLASS(ContactEnumerator, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "Enumerator", "System.Object", kTypeNestedPublic | kTypeSealed,
        sizeof(ContactEnumerator)), kContactEnumeratorFields, kContactEnumeratorMethods);
    // Makes the type nested; without it the name Enumerator would not be tied to Collision.
    def.declaringType = "KemraEngine.Collision";
    def.interfaces = "System.Collections.IEnumerator";
    return def;
}())

constexpr FieldDef kControllerColliderHitFields[] = {
    COVANE_FIELD_TYPED(ControllerColliderHit, m_Controller, "KemraEngine.Component", kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_Collider, kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_Point, kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_Normal, kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_MoveDirection, kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_MoveLength, kFieldPrivate),
    COVANE_FIELD(ControllerColliderHit, m_Push, kFieldPrivate),
};
constexpr MethodDef kControllerColliderHitMethods[] = {
    COVANE_METHOD(ControllerColliderHit, get_controller, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_collider, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_point, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_normal, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_moveDirection, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_moveLength, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_rigidbody, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_gameObject, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_transform, kPublic),
    COVANE_METHOD(ControllerColliderHit, get_push, kPublic),
    COVANE_METHOD(ControllerColliderHit, set_push, kPublic),
};
KEMRA_ENGINE_CLASS(ControllerColliderHit, With(DeclareEngineClass("KemraEngine", "ControllerColliderHit", "System.Object",
    kTypePublic, sizeof(ControllerColliderHit)), kControllerColliderHitFields, kControllerColliderHitMethods))
KEMRA_ENGINE_CLASS(ClothSphereColliderPair, DeclareEngineClass("KemraEngine", "ClothSphereColliderPair", "System.Object",
    kTypePublic, sizeof(ClothSphereColliderPair)))
}
}

// The engine writes its hit record straight into a RaycastHit. Point and normal take 24 bytes,
// face and distance 8, and the texture coordinate 8, which puts the collider reference at 40; with
// an 8-byte pointer the total is 48.
static_assert(sizeof(KemraEngine::RaycastHit) == 48 && offsetof(KemraEngine::RaycastHit, m_Collider) == 40,
    "scripts hold the engine's hit record");

namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr uint32_t kPublicMember = kMethodPublic;
constexpr MethodDef kJointMethods[] = {
    COVANE_METHOD(Joint, get_connectedBody, kPublicMember),
    COVANE_METHOD(Joint, set_connectedBody, kPublicMember),
    COVANE_METHOD(Joint, set_anchor, kPublicMember),
    COVANE_METHOD(Joint, INTERNAL_set_anchor, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(JointClass, WithMethods(DeclareEngineClass("KemraEngine", "Joint", "KemraEngine.Component", kTypePublic,
    sizeof(Joint)), kJointMethods))
constexpr MethodDef kSpringJointMethods[] = {
    COVANE_METHOD(SpringJoint, set_spring, kPublicMember),
    COVANE_METHOD(SpringJoint, set_damper, kPublicMember),
    COVANE_METHOD(SpringJoint, set_maxDistance, kPublicMember),
};
KEMRA_ENGINE_CLASS(SpringJointClass, WithMethods(DeclareEngineClass("KemraEngine", "SpringJoint", "KemraEngine.Joint",
    kTypePublic | kTypeSealed, sizeof(SpringJoint)), kSpringJointMethods))
KEMRA_ENGINE_ENUM(QueryTriggerInteractionEnum, "KemraEngine", "QueryTriggerInteraction")
constexpr FieldDef kRaycastHitFields[] = {COVANE_FIELD(RaycastHit, m_Point, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Normal, kFieldPrivate),
    COVANE_FIELD(RaycastHit, m_FaceID, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Distance, kFieldPrivate),
    COVANE_FIELD(RaycastHit, m_UV, kFieldPrivate), COVANE_FIELD(RaycastHit, m_Collider, kFieldPrivate)};
// As with ContactPoint, the header is added for the boxed form of a value type.
KEMRA_ENGINE_CLASS(RaycastHitClass, WithFields(DeclareEngineClass("KemraEngine", "RaycastHit", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(RaycastHit)), kRaycastHitFields))
constexpr uint32_t kStaticMember = kMethodPublic | kMethodStatic;
// Ten C++ functions share the script name Raycast, and the runtime tells them apart by their
// parameters. Each needs a C++ name of its own because a table entry holds one function address,
// and default arguments are not available through a function pointer.
constexpr MethodDef kPhysicsMethods[] = {
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastHitAll, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastHitMasked, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastHitWithin, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastHitAny, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastAll, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastAny, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastRayHitAll, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastRayHitAny, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastRayAll, kStaticMember),
    COVANE_METHOD_NAMED("Raycast", &Physics::RaycastRayAny, kStaticMember),
    COVANE_METHOD(Physics, Internal_Raycast, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Physics, INTERNAL_CALL_Internal_Raycast, kMethodPrivate | kMethodStatic),
};
// The raycasts are static and no fields are declared, so the size is that of a bare object.
KEMRA_ENGINE_CLASS(PhysicsClass, WithMethods(DeclareEngineClass("KemraEngine", "Physics", "System.Object", kTypePublic | kTypeSealed,
    sizeof(covane::Object)), kPhysicsMethods))

Vector3f* Native(Vector3* value)
{
    // A cast, not a copy: what the native writes lands in the caller's Vector3. This holds only
    // while both types are laid out alike.
    return reinterpret_cast<Vector3f*>(value);
}

Quaternionf* Native(Quaternion* value)
{
    // The same in-place view as for vectors, and it depends equally on matching component order.
    return reinterpret_cast<Quaternionf*>(value);
}

// The setters below declare their native's flag as a 32-bit integer, so the bool is widened to
// exactly 1 or 0 before the call.
int32_t ScriptBool(bool value)
{
    return value ? 1 : 0;
}
}

// Includes the return, so it must be the last statement of a function; in a void function it
// returns the native's void result. Functions that convert the result first call
// KEMRA_INTERNAL_CALL themselves.
#define PHYSICS_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

// Bridges to the native with both vectors by address and the enum as its integer value. The key is
// the full script signature, so a change to the parameters has to be made in the key and in the
// C++ signature together.
bool Physics::INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo, float maxDistance,
    int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // The native's hit record is the engine's layout, which RaycastHit is.
    PHYSICS_NATIVE(bool(Vector3f*, Vector3f*, void*, float, int32_t, int32_t),
        "KemraEngine.Physics::INTERNAL_CALL_Internal_Raycast(KemraEngine.Vector3&,KemraEngine.Vector3&,KemraEngine.RaycastHit&,System.Single,"
        "System.Int32,KemraEngine.QueryTriggerInteraction)")(Native(origin), Native(direction), hitInfo, maxDistance, layerMask,
        static_cast<int32_t>(queryTriggerInteraction));
}

// Takes the vectors by value, so the addresses passed on are those of its own copies. They are
// valid only during the call.
bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_Raycast(&origin, &direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // The caller wants only yes or no, but the native still gets a record to fill. This one is
    // dropped on return.
    RaycastHit hit{};
    return Internal_Raycast(ray.origin, ray.direction, &hit, maxDistance, layerMask, queryTriggerInteraction);
}

bool Physics::Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// Has a distinct name so the method table can take its address; the work is done by the Raycast
// overload that fills a hit.
bool Physics::RaycastRayHitAll(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return Raycast(ray, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// The short script form: distance, layer mask and trigger handling come from the default arguments
// of Raycast.
bool Physics::RaycastRayHitAny(Ray ray, RaycastHit* hitInfo)
{
    return Raycast(ray, hitInfo);
}

bool Physics::RaycastRayAll(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    return Raycast(ray, maxDistance, layerMask, queryTriggerInteraction);
}

// The shortest form, a ray alone. The call resolves to the overload without a hit record, again
// with its defaults.
bool Physics::RaycastRayAny(Ray ray)
{
    return Raycast(ray);
}

Rigidbody* RaycastHit::get_rigidbody() const
{
    // Covers both a hit without a collider and a collider that is no longer a live engine object.
    // Either answers null instead of raising.
    if (!Object::op_Implicit(m_Collider))
        return nullptr;
    return m_Collider->get_attachedRigidbody();
}

namespace
{
// The rigidbody when it is a live engine object, else the collider.
Component* Chosen(Collision* collision)
{
    // The test is for a live object, not merely a non-null pointer, so a destroyed rigidbody falls
    // through to the collider.
    if (Object::op_Implicit(collision->m_Rigidbody))
        return collision->m_Rigidbody;
    // Returned without a test, so the result may be null or refer to a destroyed collider. Callers
    // that go on to use it apply Required.
    return collision->m_Collider;
}

[[noreturn]] void RaiseNullReference()
{
    RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

// Raises the script's NullReferenceException for null and otherwise hands the reference back, so a
// check and a call fit in one expression. It looks at the pointer only: a reference to a destroyed
// engine object passes.
template<class T>
T* Required(T* reference)
{
    if (reference == nullptr)
        RaiseNullReference();
    return reference;
}
}

// Unlike get_transform and get_gameObject, this answers null when neither body nor collider is
// set, and raises nothing.
Component* Collision::get_other()
{
    return Chosen(this);
}

// Forwards to the rigidbody's transform when there is a live rigidbody, otherwise to the
// collider's. The two may sit on different objects, for example when a collider belongs to a child
// of its body.
Component* Collision::get_transform()
{
    return Required(Chosen(this))->get_transform();
}

// Follows the same choice as get_transform, so both describe the same object.
GameObject* Collision::get_gameObject()
{
    return Required(Chosen(this))->get_gameObject();
}

covane::Object* Collision::GetEnumerator()
{
    // Looked up on the first enumeration and kept for later ones.
    static Class* klass = ClassFromFullName(ContactEnumerator::kScriptTypeName);
    // Checked before the enumerator is allocated, so a collision without a contact array raises
    // here and not during the loop.
    Array* contacts = Required(m_Contacts);
    auto* enumerator = static_cast<ContactEnumerator*>(NewObject(klass));
    // The enumerator refers to the collision's own array, so a change to an element during the
    // loop is visible in it.
    enumerator->contacts = contacts;
    // Position -1 lies before the first contact; get_Current refuses to answer until the index
    // reaches 0.
    enumerator->currentIndex = -1;
    return enumerator;
}

// Hands out the contact under the index as a boxed value, because IEnumerator's Current is a plain
// object.
covane::Object* ContactEnumerator::get_Current()
{
    // With three contacts, indices 0 to 2 are valid; -1 (not started) and 3 (finished) raise. An
    // empty array has no valid index at all.
    if (currentIndex < 0 || currentIndex >= (int32_t)ArrayLength(contacts))
        RaiseNew("System", "InvalidOperationException", "Enumeration has not started or has already finished");
    static Class* klass = ClassFromFullName(ContactPoint::kScriptTypeName);
    // The element size must be that of the struct without a header: contact 2 starts 64 bytes
    // after contact 0.
    return BoxValue(klass, ArrayElementAddress(contacts, size_t(currentIndex), sizeof(ContactPoint)));
}

// A null collider raises here, whereas RaycastHit::get_rigidbody answers null. The collider is not
// tested for being live before the call.
Rigidbody* ControllerColliderHit::get_rigidbody()
{
    return Required(m_Collider)->get_attachedRigidbody();
}

GameObject* ControllerColliderHit::get_gameObject()
{
    return Required(m_Collider)->get_gameObject();
}

Component* ControllerColliderHit::get_transform()
{
    return Required(m_Collider)->get_transform();
}

// Static, so the hit arrives as an ordinary argument and is checked before the write. The flag is
// stored as an integer, 1 or 0.
void ControllerColliderHit::SetPush(ControllerColliderHit* hit, bool value)
{
    Required(hit)->m_Push = value ? 1 : 0;
}

// Extents are half the size: a box of size (2, 4, 6) has extents (1, 2, 3). Nothing is stored, so
// they follow each change of size.
Vector3 BoxCollider::get_extents()
{
    // Read once into a local, so that the three components come from a single native call.
    const Vector3 size = get_size();
    return Vector3{size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction)
{
    // A throwaway record, as in the ray form: the native fills it and the caller sees only the
    // answer.
    RaycastHit hit{};
    return Internal_Raycast(origin, direction, &hit, maxDistance, layerMask, queryTriggerInteraction);
}

// The hit record belongs to the caller, and its pointer goes down to the native unchanged.
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    return Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// Plain numbers need no local or INTERNAL_ step: the drag accessors pass the object and the value
// directly to the native.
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

// The flag goes through ScriptBool because the native is declared with a 32-bit parameter, while
// the getter's native returns a bool.
void Rigidbody::set_isKinematic(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Rigidbody::set_isKinematic(System.Boolean)")(this, ScriptBool(value));
}

void Rigidbody::set_freezeRotation(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Rigidbody::set_freezeRotation(System.Boolean)")(this, ScriptBool(value));
}

void Rigidbody::INTERNAL_get_centerOfMass(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.Rigidbody::INTERNAL_get_centerOfMass(KemraEngine.Vector3&)")(this, Native(value));
}

// The native returns nothing and writes through the pointer instead, so the value is collected in
// a local and returned from there.
Vector3 Rigidbody::get_centerOfMass()
{
    Vector3 value{};
    INTERNAL_get_centerOfMass(&value);
    return value;
}

void Rigidbody::INTERNAL_get_rotation(Quaternion* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Quaternionf*), "KemraEngine.Rigidbody::INTERNAL_get_rotation(KemraEngine.Quaternion&)")(this, Native(value));
}

Quaternion Rigidbody::get_rotation()
{
    Quaternion value{};
    INTERNAL_get_rotation(&value);
    return value;
}

// Static, with the body as an explicit first argument; the key lists it as a parameter too, unlike
// the keys of the instance methods.
void Rigidbody::INTERNAL_CALL_MoveRotation(Rigidbody* self, Quaternion* rotation)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Quaternionf*), "KemraEngine.Rigidbody::INTERNAL_CALL_MoveRotation(KemraEngine.Rigidbody,KemraEngine.Quaternion&)")(
        self, Native(rotation));
}

// Passes the address of its own copy of the rotation, which lives until the native has returned.
void Rigidbody::MoveRotation(Quaternion rotation)
{
    INTERNAL_CALL_MoveRotation(this, &rotation);
}

// Written without the macro because the native answers a general object reference that has to be
// cast. The cast is unchecked and relies on the native answering a Rigidbody or null.
Rigidbody* Joint::get_connectedBody()
{
    return static_cast<Rigidbody*>(KEMRA_INTERNAL_CALL("KemraEngine.Joint::get_connectedBody()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Joint::set_connectedBody(Rigidbody* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "KemraEngine.Joint::set_connectedBody(KemraEngine.Rigidbody)")(this, value);
}

void Joint::INTERNAL_set_anchor(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.Joint::INTERNAL_set_anchor(KemraEngine.Vector3&)")(this, Native(value));
}

// The by-value parameter gives the INTERNAL_ method something to point at, so the caller's vector
// is left untouched.
void Joint::set_anchor(Vector3 value)
{
    INTERNAL_set_anchor(&value);
}

// The three spring settings hand their value straight to the engine; no range is checked here and
// no copy is kept on the script side.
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

// As for Joint::get_connectedBody, the general reference is cast without a check. RaycastHit and
// ControllerColliderHit both get their rigidbody through this call.
Rigidbody* Collider::get_attachedRigidbody()
{
    return static_cast<Rigidbody*>(KEMRA_INTERNAL_CALL("KemraEngine.Collider::get_attachedRigidbody()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Collider::set_isTrigger(bool value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.Collider::set_isTrigger(System.Boolean)")(this, ScriptBool(value));
}

void Collider::set_material(PhysicMaterial* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, ScriptingObjectPtr), "KemraEngine.Collider::set_material(KemraEngine.PhysicMaterial)")(this, value);
}

// The engine writes its AABB over the script's Bounds, so both must keep the same size and member
// order.
void Collider::INTERNAL_get_bounds(Bounds* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, AABB*), "KemraEngine.Collider::INTERNAL_get_bounds(KemraEngine.Bounds&)")(
        this, reinterpret_cast<AABB*>(value));
}

// Returns a snapshot: the local is filled once, and later movement of the collider does not change
// it.
Bounds Collider::get_bounds()
{
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

void BoxCollider::INTERNAL_get_center(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_get_center(KemraEngine.Vector3&)")(this, Native(value));
}

void BoxCollider::INTERNAL_set_center(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_set_center(KemraEngine.Vector3&)")(this, Native(value));
}

void BoxCollider::INTERNAL_get_size(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_get_size(KemraEngine.Vector3&)")(this, Native(value));
}

void BoxCollider::INTERNAL_set_size(Vector3* value)
{
    PHYSICS_NATIVE(void(ScriptingObjectPtr, Vector3f*), "KemraEngine.BoxCollider::INTERNAL_set_size(KemraEngine.Vector3&)")(this, Native(value));
}

// The box properties come in pairs: a by-value method for scripts and an INTERNAL_ one that passes
// the address. The result is a copy, so changing it has no effect until it is given to set_center.
Vector3 BoxCollider::get_center()
{
    Vector3 value{};
    INTERNAL_get_center(&value);
    return value;
}

void BoxCollider::set_center(Vector3 value)
{
    INTERNAL_set_center(&value);
}

// get_extents is computed from this value, so a change here reaches both.
Vector3 BoxCollider::get_size()
{
    Vector3 value{};
    INTERNAL_get_size(&value);
    return value;
}

// Takes the full edge lengths, not the halves that get_extents answers: for extents of (1, 2, 3),
// set (2, 4, 6).
void BoxCollider::set_size(Vector3 value)
{
    INTERNAL_set_size(&value);
}

#undef PHYSICS_NATIVE
}
