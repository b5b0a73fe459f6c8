#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PxCollisionMesh.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"

class Matrix4x4f;
class Mesh;

// The kit's byte stream for cooking: over a caller's bytes (read, never
// written, not owned) or over a buffer of its own (label File, 16-byte
// alignment) that grows as it is written. An owning stream reads back what
// was written; a stream over foreign bytes reads up to their size.
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    // With `buffer` the stream reads those `size` bytes; without, it owns a
    // buffer of `size` bytes to write into.
    MemoryStream(const void* buffer, uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    physx::PxU32 write(const void* source, physx::PxU32 count) override;
    physx::PxU32 read(void* destination, physx::PxU32 count) override;

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWritePosition() const { return m_WritePosition; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    void Grow(uint32_t count);

    bool m_OwnsBuffer;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WritePosition = 0;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};

enum CookedMeshKind
{
    kCookedTriangleMesh = 0,
    kCookedConvexMesh = 1,
};

// Cooking flags: any non-zero value transforms the vertices by the 3x3 part
// of the caller's matrix; this bit also flips a triangle mesh's winding.
constexpr int kCookFlipWinding = 0x04;

// The mesh's positions and triangle list, validated and welded; `remap`
// gives each mesh vertex's index after welding. False with an error naming
// the mesh for a non-accessible mesh, a sub-mesh that is not made of
// triangles or strips, more vertices than 16-bit indices reach, or an index
// beyond the vertices; false silently for a mesh without vertices.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap);
// The text appended to the collision messages about `mesh`.
EngineString CollisionMeshDescription(Mesh& mesh);

bool CookMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags, MemoryStream& stream);
// A kit triangle mesh (kind 0) or convex mesh (kind 1), or null.
void* CreateCookedMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags);
// Cooks for `targetPlatform` with identity transform into `bytes` (emptied
// on failure); the cooking parameters are restored on every path.
bool CookMeshToBytes(Mesh& mesh, int kind, int targetPlatform, dynamic_array<uint8_t>& bytes);
void* CreateMeshFromCookedData(int kind, const void* bytes, int size);
// Releases what the two above made; null does nothing.
void ReleaseKitTriangleMesh(void* mesh);
void ReleaseKitConvexMesh(void* mesh);
// Meshes ask for their collision meshes, made from their geometry or their
// baked bytes, through this seam while the physics module runs.
void InstallMeshPhysicsHooks(bool install);
