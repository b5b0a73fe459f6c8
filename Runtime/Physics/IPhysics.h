#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

namespace Kemra
{
class Component;
}
class Matrix4x4f;
class Mesh;

// The animator's root-motion record of "OnAnimatorMoveBuiltin" (parameter
// type 100006): what a rigid body answers by moving its actor.
struct AnimatorMoveRecord
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    uint8_t handled;
};

// A rigid body's pose and velocities, as legacy networking exchanges them.
struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// What core code asks of the physics module, in slot order. Published with
// SetIPhysics when the module is created. "body" is a rigid body (class 54),
// "collider" a collider (class 56 or derived). The defaults answer none: a
// build without the physics module keeps every slot's place.
// Thread safety: main thread.
class IPhysics
{
public:
    virtual ~IPhysics() {}

    // Position, rotation, velocity and angular velocity, in this order.
    virtual void SetRigidbodyState(Kemra::Component& body, const RigidbodyState& state) { (void)body; (void)state; }
    virtual void GetRigidbodyState(Kemra::Component& body, RigidbodyState& state) { (void)body; (void)state; }
    // The linear velocity of a rigid body.
    virtual Vector3f GetRigidbodyVelocity(Kemra::Component& rigidbody) = 0;
    // The scene's gravity vector; a module that keeps none answers the
    // standard one.
    virtual Vector3f GetGravity() { return Vector3f(0.0f, -9.81f, 0.0f); }
    virtual void SetCapsuleHeight(Kemra::Component& collider, float height) { (void)collider; (void)height; }
    // The script Collision object for a collision record that came with
    // message kind 100004; null when there is none.
    virtual ScriptingObjectPtr ConvertCollisionToScript(const void* collision) = 0;
    // The instance ID the collider's "m_Material" holds.
    virtual int32_t GetColliderMaterialReference(Kemra::Component& collider) { (void)collider; return 0; }
    // The instance ID a mesh collider's mesh field holds, unresolved.
    virtual int32_t GetMeshColliderMesh(Kemra::Component& collider) { (void)collider; return 0; }
    // A kit collision mesh of `mesh`: kind 0 triangle mesh, 1 convex mesh.
    virtual void* CreateCookedMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags)
    {
        (void)mesh; (void)kind; (void)transform; (void)flags;
        return nullptr;
    }
    virtual bool CookMeshToBytes(Mesh& mesh, int kind, int targetPlatform, dynamic_array<uint8_t>& bytes)
    {
        (void)mesh; (void)kind; (void)targetPlatform; (void)bytes;
        return false;
    }
    virtual void UpdateClothFromSkin(void* cloth, const void* vertices, const void* positions, const void* normals, int stride,
        int writeBack)
    {
        (void)cloth; (void)vertices; (void)positions; (void)normals; (void)stride; (void)writeBack;
    }
    virtual void ReleaseHeightField(void* heightField) { (void)heightField; }
    virtual void* CreateHeightField(const void* descriptor) { (void)descriptor; return nullptr; }
    virtual void ReleaseTriangleMesh(void* mesh) { (void)mesh; }
    virtual void ReleaseConvexMesh(void* mesh) { (void)mesh; }
    virtual void* CreateMeshFromCookedData(int kind, const void* bytes, int size)
    {
        (void)kind; (void)bytes; (void)size;
        return nullptr;
    }
    // Frees a cooked block with the global operator delete; null is ignored.
    virtual void FreeCookedData(void* block) { (void)block; }
};
