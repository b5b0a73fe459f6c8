#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/ObjectPlaceholder.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Stored as a 16-bit word, so any stored value is one of its values.
enum ParticleSystemRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4
};

enum ParticleSystemSortMode
{
    kParticleSortNone = 0,
    kParticleSortDistance = 1,
    kParticleSortOldestLast = 2,
    kParticleSortYoungestLast = 3
};

enum ParticleRenderAlignment
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2
};

// The renderer of the particle system on the same game object: its drawing
// settings and the world bounds the system hands it after each update. Its
// stored form and the settings the bounds read; drawing comes with the
// particle geometry.
// Thread safety: main thread only.
class ParticleSystemRenderer : public ObjectPlaceholder<199, Renderer, "ParticleSystemRenderer">
{
public:
    enum { kMaxMeshes = 4 };

    explicit ParticleSystemRenderer(MemoryLabel label);
    ~ParticleSystemRenderer() override {}
    DECLARE_OBJECT_SERIALIZE()
    // Register and remove the marking that keeps its meshes and materials loaded.
    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    void Reset() override;

    // The particles' world bounds after the system's update.
    void SetWorldAABB(const AABB& bounds);
    const AABB& GetStoredWorldAABB() const { return m_Bounds; }

    ParticleSystemRenderMode GetRenderMode() const { return (ParticleSystemRenderMode)m_RenderMode; }
    ParticleSystemSortMode GetSortMode() const { return (ParticleSystemSortMode)m_SortMode; }
    float GetMinParticleSize() const { return m_MinParticleSize; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    float GetLengthScale() const { return m_LengthScale; }
    float GetSortingFudge() const { return m_SortingFudge; }
    float GetNormalDirection() const { return m_NormalDirection; }
    ParticleRenderAlignment GetRenderAlignment() const { return (ParticleRenderAlignment)m_RenderAlignment; }
    const Vector3f& GetPivot() const { return m_Pivot; }
    // The largest bounds-extent length of the usable meshes; 0 until the
    // mesh caches exist.
    float GetMaxMeshExtent() const { return m_MaxMeshExtent; }

    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int m_RenderAlignment;
    Vector3f m_Pivot;
    PPtr<Mesh> m_Meshes[kMaxMeshes];

private:
    void SetDefaults();

    float m_MaxMeshExtent;
    AABB m_Bounds;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferAsColorOrBoundsMask);
    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
}
