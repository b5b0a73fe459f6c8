/*
 * Bridges the engine-wide IPhysics interface to the physics code: the overrides turn a generic
 * component or untyped pointer into the concrete type and forward the call. Components are checked
 * by class ID first, and a mismatch gives a no-op or a neutral answer; untyped pointers get a null
 * test at most, so their real type is the caller's duty. One static object serves the module: the
 * registered initialize callback creates and publishes it, and the cleanup callback withdraws and
 * deletes it.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleGeometry.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Physics/PhysicsScriptClasses.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
PhysicsModule* s_Module = nullptr;

// Takes this module's place in the hooks list, where it has nothing to do.
void EmptyModuleHook()
{
}

// The class ID test is what makes the static_cast valid; null tells the callers that the component
// is of another class.
Rigidbody* AsRigidbody(Kemra::Component& component)
{
    return component.IsDerivedFromClassID(Rigidbody::kClassID) ? static_cast<Rigidbody*>(&component) : nullptr;
}
}

void PhysicsModule::SetRigidbodyState(Kemra::Component& body, const RigidbodyState& state)
{
    Rigidbody* rigidbody = AsRigidbody(body);
    if (rigidbody == nullptr)
        return;
    rigidbody->SetPosition(state.position);
    rigidbody->SetRotation(state.rotation);
    rigidbody->SetVelocity(state.velocity);
    rigidbody->SetAngularVelocity(state.angularVelocity);
}

// For a component that is not a rigid body the state is left as it was, so the caller must fill it
// beforehand or not rely on it.
void PhysicsModule::GetRigidbodyState(Kemra::Component& body, RigidbodyState& state)
{
    const Rigidbody* rigidbody = AsRigidbody(body);
    if (rigidbody == nullptr)
        return;
    state.position = rigidbody->GetPosition();
    state.rotation = rigidbody->GetRotation();
    state.velocity = rigidbody->GetVelocity();
    state.angularVelocity = rigidbody->GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Kemra::Component& rigidbody)
{
    const Rigidbody* body = AsRigidbody(rigidbody);
    // A component of another class reads as zero velocity and cannot be told from a body at rest.
    return body != nullptr ? body->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : IPhysics::GetGravity();
}

void PhysicsModule::SetCapsuleHeight(Kemra::Component& collider, float height)
{
    if (!collider.IsDerivedFromClassID(Collider::kClassID))
        return;
    Collider& shapeOwner = static_cast<Collider&>(collider);
    // Without a kit shape the height is dropped, not kept for a shape made later.
    if (shapeOwner.GetShape() != nullptr)
        SetCapsuleShapeHeight(*shapeOwner.GetShape(), height, shapeOwner.GetGameObject().GetTransformComponent()->GetLossyScale());
}

ScriptingObjectPtr PhysicsModule::ConvertCollisionToScript(const void* collision)
{
    return collision != nullptr ? ::ConvertCollisionToScript(*static_cast<const CollisionRecord*>(collision)) : nullptr;
}

int32_t PhysicsModule::GetColliderMaterialReference(Kemra::Component& collider)
{
    if (!collider.IsDerivedFromClassID(Collider::kClassID))
        return 0;
    return static_cast<Collider&>(collider).GetMaterial().GetInstanceID();
}

int32_t PhysicsModule::GetMeshColliderMesh(Kemra::Component&)
{
    // No mesh collider class is registered, so no component is one.
    return 0;
}

void* PhysicsModule::CreateCookedMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags)
{
    // The leading :: is essential: without it the name would find this method itself, whose
    // parameters match, and the call would recurse without end.
    return ::CreateCookedMesh(mesh, kind, transform, flags);
}

bool PhysicsModule::CookMeshToBytes(Mesh& mesh, int kind, int targetPlatform, dynamic_array<uint8_t>& bytes)
{
    return ::CookMeshToBytes(mesh, kind, targetPlatform, bytes);
}

void PhysicsModule::UpdateClothFromSkin(void* cloth, const void* vertices, const void* positions, const void* normals,
    int stride, int writeBack)
{
    // Only a writeBack of exactly 1 counts as true; 2 or -1 count as false.
    if (cloth != nullptr)
        ::UpdateClothFromSkin(*static_cast<Cloth*>(cloth), const_cast<void*>(vertices), positions, normals, stride,
            writeBack == 1);
}

void PhysicsModule::ReleaseHeightField(void* heightField)
{
    if (heightField != nullptr)
        static_cast<physx::PxHeightField*>(heightField)->release();
}

void* PhysicsModule::CreateHeightField(const void* descriptor)
{
    // Null comes back while the kit is down, so callers must test the result.
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr || descriptor == nullptr)
        return nullptr;
    return physics->createHeightField(*static_cast<const physx::PxHeightFieldDesc*>(descriptor));
}

void PhysicsModule::ReleaseTriangleMesh(void* mesh)
{
    ReleaseKitTriangleMesh(mesh);
}

void PhysicsModule::ReleaseConvexMesh(void* mesh)
{
    ReleaseKitConvexMesh(mesh);
}

void* PhysicsModule::CreateMeshFromCookedData(int kind, const void* bytes, int size)
{
    return ::CreateMeshFromCookedData(kind, bytes, size);
}

// Null is allowed, as operator delete ignores it. The block is freed as raw memory and no
// destructor runs.
void PhysicsModule::FreeCookedData(void* block)
{
    // Cooked blocks come from the global operator new.
    ::operator delete(block);
}

void CreatePhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KEMRA_NEW(PhysicsModule, kMemPhysics)();
    SetIPhysics(s_Module);
}

void DestroyPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    // The interface is withdrawn before the object is deleted, so that the published pointer does
    // not refer to freed memory.
    SetIPhysics(nullptr);
    KEMRA_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}

void RegisterModule_Physics()
{
    EngineModuleCallbacks& callbacks = GetEngineModuleCallbacks();
    callbacks.initialize.Register(CreatePhysicsModule);
    callbacks.hooks.Register(EmptyModuleHook);
    callbacks.cleanup.Register(DestroyPhysicsModule);
}
