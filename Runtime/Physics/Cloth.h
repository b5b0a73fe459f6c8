#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PxCloth.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/ClothSettings.h"

namespace Kemra
{
class GameObject;
}
class Mesh;
class SkinnedMeshRenderer;
class SphereCollider;

// Two sphere colliders whose spheres the cloth avoids; both given and
// different, the capsule between them too. Either may be empty.
struct ClothSpherePair
{
    PPtr<SphereCollider> first;
    PPtr<SphereCollider> second;
};

// How far a particle may leave its skinned position, and how far behind the
// skinned surface it may go; the largest float stands for no limit.
struct ClothCoefficients
{
    float maxDistance = 3.4028235e+38f;
    float collisionSphereDistance = 3.4028235e+38f;
};

// A kit cloth made from the mesh of a game object's skinned mesh renderer,
// simulated in the cloth scene in the root bone's unscaled frame. The
// renderer links to it and hands it its skinned vertices each frame
// (Update); WriteBack puts the particles back into the renderer's vertices.
// No component owns a cloth: its owner keeps it alive while the game object
// lives and releases it first.
// Thread safety: main thread.
class Cloth
{
public:
    explicit Cloth(Kemra::GameObject& gameObject);
    ~Cloth();
    Cloth(const Cloth&) = delete;
    Cloth& operator=(const Cloth&) = delete;

    // Builds the kit cloth from the renderer's mesh; false (with its message)
    // when it cannot.
    bool Initialize();
    void Release();
    // All settings into the kit cloth, in the kit's order.
    void ApplySettings();
    // The collision spheres and capsules into the kit cloth.
    void UpdateCollision();
    // The frame's skinned vertices (root frame, `stride` bytes apart; normals
    // optional) into targets and constraints; `vertices` is where WriteBack
    // writes. Re-initialises when the renderer's mesh or vertex count changed.
    void Update(void* vertices, const void* positions, const void* normals, int stride);
    void WriteBack();
    // Per vertex: the normalised sum of the face normals (edge cross
    // products) of the collision-mesh triangles that use it.
    void ComputeNormals(dynamic_array<Vector3f>& normals) const;

    // Each stores the setting as ClothSettings validates it and pushes it into a kit cloth.
    void SetStretchingStiffness(float value);
    void SetBendingStiffness(float value);
    void SetDamping(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetSolverFrequency(uint32_t value);
    void SetSleepThreshold(float value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetUseTethers(bool use);
    void SetUseGravity(bool use);
    void SetUseVirtualParticles(bool use);
    void SetUseContinuousCollision(bool use);
    const ClothSettings& GetSettings() const { return m_Settings; }
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }

    void SetSphereColliders(const std::vector<ClothSpherePair>& pairs);
    // One per collision-mesh vertex; kept until the renderer's mesh changes.
    void SetCoefficients(const dynamic_array<ClothCoefficients>& coefficients);
    const dynamic_array<ClothCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Output = (1 - factor) x previous + factor x current particle positions.
    void SetBlendFactor(float factor) { m_BlendFactor = factor; }
    // The next Update loads the particles with the skinned positions.
    void RequestReset() { m_ResetRequested = true; }

    physx::PxCloth* GetKitCloth() const { return m_KitCloth; }
    Kemra::GameObject& GetGameObject() const { return *m_GameObject; }
    // Positions last written back, per mesh vertex (root frame).
    const dynamic_array<Vector3f>& GetWrittenPositions() const { return m_Positions; }
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtent() const { return m_BoundsExtent; }
    const dynamic_array<uint16_t>& GetRemap() const { return m_Remap; }

private:
    SkinnedMeshRenderer* FindRenderer() const;
    bool BuildParticles(SkinnedMeshRenderer& renderer, std::vector<physx::PxClothParticle>& particles);
    bool CreateKitCloth(const std::vector<physx::PxClothParticle>& particles, const Vector3f& localGravity);
    physx::PxTransform RootPose(SkinnedMeshRenderer& renderer) const;
    void ResetParticles(const uint8_t* positions, int stride);
    void SetConstraints(const uint8_t* positions, const uint8_t* normals, int stride);
    void StoreBounds();

    Kemra::GameObject* m_GameObject;
    physx::PxCloth* m_KitCloth = nullptr;
    physx::PxScene* m_Scene = nullptr;
    ClothSettings m_Settings;
    bool m_UseContinuousCollision = false;
    std::vector<ClothSpherePair> m_SpherePairs;
    std::vector<physx::PxClothCollisionSphere> m_Spheres;
    std::vector<uint32_t> m_Capsules;
    dynamic_array<ClothCoefficients> m_Coefficients;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    dynamic_array<uint16_t> m_Remap;
    int32_t m_MeshID = 0;
    uint32_t m_VertexCount = 0;
    bool m_ResetRequested = false;
    bool m_HasFixedParticles = false;
    Vector3f m_BoundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_BoundsExtent = Vector3f(0.0f, 0.0f, 0.0f);
    uint8_t* m_Output = nullptr;
    int m_OutputStride = 0;
    // Where the normals sit in each output vertex; -1 for none.
    int m_NormalOffset = -1;
    float m_BlendFactor = 1.0f;
    dynamic_array<Vector3f> m_Positions;
};

// Every cloth of the cloth scene writes back after its step.
void WriteBackClothScene(physx::PxScene& scene);
// Every cloth of the scene lets its kit cloth go: before the scene goes.
void ReleaseClothsOfScene(physx::PxScene& scene);
// A renderer's skinned vertices into its cloth (Update), with `writeBack`
// the particles back into `vertices` at once.
void UpdateClothFromSkin(Cloth& cloth, void* vertices, const void* positions, const void* normals, int stride,
    bool writeBack);
// The skinned renderers' way to their cloths; null removes it.
void InstallClothSkinningHook(bool install);
