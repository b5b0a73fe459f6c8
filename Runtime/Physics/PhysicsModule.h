#pragma once

#include "Runtime/Physics/IPhysics.h"

// The physics module's interface object (label Physics, 16-byte alignment).
// Every slot reaches its operation: rigid-body state, gravity, capsules,
// collision conversion, materials, cooking, cloth, height fields and releases.
class alignas(16) PhysicsModule : public IPhysics
{
public:
    PhysicsModule() = default;
    PhysicsModule(const PhysicsModule&) = delete;
    PhysicsModule& operator=(const PhysicsModule&) = delete;

    void SetRigidbodyState(Kemra::Component& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Kemra::Component& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Kemra::Component& rigidbody) override;
    Vector3f GetGravity() override;
    void SetCapsuleHeight(Kemra::Component& collider, float height) override;
    ScriptingObjectPtr ConvertCollisionToScript(const void* collision) override;
    int32_t GetColliderMaterialReference(Kemra::Component& collider) override;
    int32_t GetMeshColliderMesh(Kemra::Component& collider) override;
    void* CreateCookedMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags) override;
    bool CookMeshToBytes(Mesh& mesh, int kind, int targetPlatform, dynamic_array<uint8_t>& bytes) override;
    void UpdateClothFromSkin(void* cloth, const void* vertices, const void* positions, const void* normals, int stride,
        int writeBack) override;
    void ReleaseHeightField(void* heightField) override;
    void* CreateHeightField(const void* descriptor) override;
    void ReleaseTriangleMesh(void* mesh) override;
    void ReleaseConvexMesh(void* mesh) override;
    void* CreateMeshFromCookedData(int kind, const void* bytes, int size) override;
    void FreeCookedData(void* block) override;
};

// The module's create and destroy functions: publish the object as IPhysics, then null.
void CreatePhysicsModule();
void DestroyPhysicsModule();
// The module's registration in the generated module list.
void RegisterModule_Physics();
