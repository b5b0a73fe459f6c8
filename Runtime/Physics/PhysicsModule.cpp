#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Physics/PhysicsScriptClasses.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Modules/EngineModuleCallbacks.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

namespace
{
PhysicsModule* s_Module = nullptr;

void EmptyModuleHook()
{
}

Rigidbody* AsRigidbody(Kemra::Component& component)
{
    return component.IsDerivedFromClassID(Rigidbody::kClassID) ? static_cast<Rigidbody*>(&component) : nullptr;
}

void NotBuilt(const char* operation)
{
    LogString(FormatString("%s is not built yet", operation).c_str(), 0, __FILE__, __LINE__, kLogModeError);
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
    return body != nullptr ? body->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : IPhysics::GetGravity();
}

void PhysicsModule::SetCapsuleHeight(Kemra::Component&, float)
{
    NotBuilt("Setting the capsule height");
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
    NotBuilt("The mesh collider");
    return 0;
}

void* PhysicsModule::CreateCookedMesh(Mesh&, int, const Matrix4x4f&, int)
{
    NotBuilt("Collision mesh cooking");
    return nullptr;
}

bool PhysicsModule::CookMeshToBytes(Mesh&, int, int, dynamic_array<uint8_t>&)
{
    NotBuilt("Collision mesh cooking");
    return false;
}

void PhysicsModule::UpdateClothFromSkin(void*, const void*, const void*, const void*, int, int)
{
    NotBuilt("Cloth");
}

void PhysicsModule::ReleaseHeightField(void*)
{
    NotBuilt("The height field");
}

void* PhysicsModule::CreateHeightField(const void*)
{
    NotBuilt("The height field");
    return nullptr;
}

void PhysicsModule::ReleaseTriangleMesh(void*)
{
    NotBuilt("The collision triangle mesh");
}

void PhysicsModule::ReleaseConvexMesh(void*)
{
    NotBuilt("The collision convex mesh");
}

void* PhysicsModule::CreateMeshFromCookedData(int, const void*, int)
{
    NotBuilt("Collision mesh cooking");
    return nullptr;
}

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
