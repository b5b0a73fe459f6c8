#include "ScriptAPI/physics/Physics.h"

#include <cstddef>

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
