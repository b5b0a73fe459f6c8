#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"
#include "Runtime/Particles/ShapeMeshSources.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

struct ParticleArrays;

enum ShapeType
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeBaseRim = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
    kShapeDisc = 10,
    kShapeDiscRim = 11,
    kShapeLine = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeTypeCount = 15
};

// Where a new particle starts relative to its emitter and which way it moves:
// twelve analytic shapes; the three mesh sources leave particles at the
// emitter until mesh emission exists. Held by value inside its system.
// Every placement draws from the module's own generator, so placements
// replay from the seed. Thread safety: Start runs in the system's update job;
// everything else on the main thread.
class ShapeModule : public ParticleSystemModule
{
public:
    // Version 1 data always randomized the cone's direction.
    static constexpr int kVersion = 2;

    ShapeModule();

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Clamps stored values into their ranges; after every read.
    void CheckConsistency();
    void ResetSeed(uint32_t systemSeed) { ResetModuleRandSeed(m_Random, systemSeed); }
    // Every setting; not the enabled flag and not the generator.
    void CopyFrom(const ShapeModule& other);

    // Places particles [fromIndex, end): the initial module put them at the
    // emitter with their start speed; this adds the shape's offset through
    // `emitMatrix` and turns the velocity to the shape's direction.
    // `shapeScale` is the playback state's.
    void Start(ParticleArrays& ps, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale, size_t fromIndex);
    // The common last step of every shape for particle i.
    void PlaceParticle(ParticleArrays& ps, size_t i, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale,
        Vector3f p, Vector3f d, bool randomDirection);
    // The box particles occupy right after emission, as (min, max) corners.
    // With random direction the speeds in `speedRange` (min, max) become
    // their absolute values, which the caller sees.
    void GetBounds(Vector3f& outMin, Vector3f& outMax, const Vector3f& scale, float speedRange[2]) const;

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    float GetLength() const { return m_Length; }
    void SetLength(float length) { m_Length = length; }
    Vector3f GetBoxSize() const { return Vector3f(m_BoxX, m_BoxY, m_BoxZ); }
    void SetBoxSize(const Vector3f& size) { m_BoxX = size.x; m_BoxY = size.y; m_BoxZ = size.z; }
    float GetArc() const { return m_Arc; }
    void SetArc(float arc) { m_Arc = arc; }
    int GetPlacementMode() const { return m_PlacementMode; }
    bool GetRandomDirection() const { return m_RandomDirection; }
    void SetRandomDirection(bool random) { m_RandomDirection = random; }
    Rand& GetRandom() { return m_Random; }

    // Mesh sources (types 6, 13 and 14), main thread: resolve the source
    // mesh and rebuild its triangle table; borrow its data for one update
    // (or one script emission) and hand it back.
    void UpdateCachedMesh();
    void BuildTriangleTable();
    void ClearCachedMesh() { m_CachedMesh = nullptr; }
    void AcquireMeshData();
    // Ends one borrow; `all` ends every one (the system goes away).
    void ReleaseMeshData(bool all = false);
    bool IsMeshType() const { return m_Type == kShapeMesh || m_Type == kShapeMeshRenderer || m_Type == kShapeSkinnedMeshRenderer; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    bool HoldsMeshData() const { return m_MeshData != nullptr; }
    const CPUSkinningData* GetSkinningData() const { return m_SkinningData; }
    // Takes a pose to sample (null hands the held one back to its renderer).
    void SetSkinningData(CPUSkinningData* skinning);
    const dynamic_array<ShapeTriangle>& GetTriangleTable() const { return m_Triangles; }
    float GetTotalArea() const { return m_TotalArea; }

    // Stored for the mesh sources; read by mesh emission when it exists.
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    int m_PlacementMode;
    // The mesh sources' bounds, empty until mesh emission fills them.
    AABB m_CachedBounds;

private:
    void EmitFromShape(ParticleArrays& ps, size_t i, const Matrix4x4f& emitMatrix, const Vector3f& shapeScale);

    int m_Type;
    float m_Radius;
    float m_Angle;
    float m_Length;
    float m_BoxX, m_BoxY, m_BoxZ;
    float m_Arc;
    bool m_RandomDirection;
    Rand m_Random;
    // Derived from the mesh source, never stored; kept across CopyFrom.
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<ShapeTriangle> m_Triangles{kMemParticles};
    float m_TotalArea = 0.0f;
    SharedMeshData* m_MeshData = nullptr;
    CPUSkinningData* m_SkinningData = nullptr;
    SkinnedMeshRenderer* m_SkinningSource = nullptr;
    int m_MeshBorrows = 0;
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_Radius, "radius");
    transfer.Transfer(m_Angle, "angle");
    transfer.Transfer(m_Length, "length");
    transfer.Transfer(m_BoxX, "boxX");
    transfer.Transfer(m_BoxY, "boxY");
    transfer.Transfer(m_BoxZ, "boxZ");
    transfer.Transfer(m_Arc, "arc");
    transfer.Transfer(m_PlacementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(m_RandomDirection, "randomDirection");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsOldVersion(1) && m_Type == kShapeConeBase)
            m_RandomDirection = true;
}
