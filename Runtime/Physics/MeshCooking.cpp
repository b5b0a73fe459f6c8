/*
 * Turns a mesh's vertices and sub-mesh indices into cooked collision data and kit meshes.
 * ExtractCollisionData gathers one welded triangle list, CookMesh hands it to the kit's cooking,
 * which writes into a MemoryStream, and CreateKitMesh reads a stream back to build the mesh.
 * Cooked bytes can also be exported by CookMeshToBytes and loaded later without the source mesh.
 * Failures come back as false or null, and those caused by the mesh's content are mostly logged
 * with its description. InstallMeshPhysicsHooks offers four of these operations to the mesh code
 * as function pointers.
 */
#include "Runtime/Physics/MeshCooking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshPhysicsHooks.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/WeldVertices.h"

namespace
{
// The least a stream grows by, so that many small writes share one allocation.
constexpr uint32_t kStreamGrowth = 4096;
// 16-bit indices reach this many vertices.
constexpr uint32_t kMaxCollisionVertices = 65536;

// The instance ID ties the log entry to the mesh, and the description appended to each message
// names it in the text.
void LogAboutMesh(Mesh& mesh, const EngineString& message, int32_t mode)
{
    const EngineString text = ConcatStringAndCString(message + " ", CollisionMeshDescription(mesh).c_str());
    LogString(text.c_str(), 0, __FILE__, __LINE__, mode, mesh.GetInstanceID());
}

const char* TopologyName(int topology)
{
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    return topology >= 0 && topology <= 5 ? kNames[topology] : "Unknown type";
}

// Warns about the first bad vertex only and does not stop the extraction.
void WarnFirstNonFinite(Mesh& mesh, const dynamic_array<Vector3f>& vertices)
{
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vector3f& v = vertices[i];
        if (IsFinite(v))
            continue;
        LogAboutMesh(mesh,
            FormatString("Collision mesh vertex at index %i contains a non-finite value (%f, %f, %f). This might cause a crash.",
                (int)i, v.x, v.y, v.z),
            kLogModeWarning);
        return;
    }
}

// Returns false for every topology, so the caller can log and fail in one statement.
bool RefuseTopology(Mesh& mesh, unsigned subMesh, int topology)
{
    EngineString message = FormatString(
        "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
        subMesh, TopologyName(topology), "TriangleStrip", "Triangles");
    if (topology == kSubMeshQuads)
        message += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
    LogAboutMesh(mesh, message, kLogModeError);
    return false;
}

// Appends sub-mesh `subMesh` as a triangle list; mesh data may come from a
// file, so an index beyond the vertices is refused here rather than read
// through the weld remap.
bool AppendSubMeshTriangles(Mesh& mesh, unsigned subMesh, uint32_t vertexCount, dynamic_array<uint16_t>& indices)
{
    int topology = 0;
    uint32_t count = 0;
    const uint16_t* source = mesh.GetSubMeshIndexPointer((int)subMesh, topology, count);
    if (source == nullptr)
    {
        LogAboutMesh(mesh, FormatString("Failed getting triangles. Submesh %u has no indices.", subMesh), kLogModeError);
        return false;
    }
    // Earlier sub-meshes stay in front; the range check below covers only what this call appends.
    const size_t start = indices.size();
    if (topology == kSubMeshTriangles)
    {
        indices.resize_uninitialized(start + count);
        std::copy(source, source + count, indices.data() + start);
    }
    else if (topology == kSubMeshTriangleStrip)
    {
        // The buffer is sized by the strip's triangle count before it is filled, so
        // CountStripTriangles and DestripifyIndices must agree on which triangles they count.
        indices.resize_uninitialized(start + (size_t)CountStripTriangles(source, count) * 3);
        DestripifyIndices(source, count, indices.data() + start);
    }
    else
        return RefuseTopology(mesh, subMesh, topology);

    for (size_t i = start; i < indices.size(); ++i)
    {
        if (indices[i] < vertexCount)
            continue;
        LogAboutMesh(mesh,
            FormatString("Failed to extract collision data: Submesh %u refers to vertex %u, but the mesh has %u vertices.",
                subMesh, (unsigned)indices[i], vertexCount),
            kLogModeError);
        return false;
    }
    return true;
}
}

EngineString CollisionMeshDescription(Mesh& mesh)
{
    // A mesh asset at run time records no scene object and no asset path;
    // the joins keep the form should either be known.
    const EngineString hierarchyPath;
    const EngineString assetPath;
    const EngineString name = FormatString("Mesh name \"%s\"", mesh.GetName());
    const TempString location = JoinStrings(hierarchyPath, ", ", assetPath);
    const TempString text = JoinStrings(location, " ", name);
    return EngineString(text.data(), text.size());
}

// An empty mesh fails without a message. After a failure the output arrays may hold partial data,
// so use them only when this returns true.
bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.IsReadable())
    {
        LogAboutMesh(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.",
            kLogModeError);
        return false;
    }
    // Exactly 65536 vertices pass, as the highest index is then 65535, the largest 16-bit value.
    if (vertexCount > kMaxCollisionVertices)
    {
        LogAboutMesh(mesh,
            FormatString("Failed to extract collision data: the mesh has %u vertices, more than the %u that 16-bit indices reach.",
                vertexCount, kMaxCollisionVertices),
            kLogModeError);
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.ExtractVertices(vertices.data());
    WarnFirstNonFinite(mesh, vertices);

    indices.clear();
    for (unsigned subMesh = 0; subMesh < (unsigned)mesh.GetSubMeshCount(); ++subMesh)
    {
        if (!AppendSubMeshTriangles(mesh, subMesh, vertexCount, indices))
            return false;
    }
    // Collision needs positions only, so vertices are welded without attributes to keep them
    // apart. This comes after all index checks because welding rewrites the indices through
    // `remap`.
    dynamic_array<WeldAttributes> noAttributes(kMemTempAlloc);
    WeldVertices(vertices, noAttributes, indices, remap);
    return true;
}

// A null buffer makes an owning, writable stream. Any other buffer is borrowed and must outlive
// the stream; the const_cast is harmless because write refuses a borrowed buffer.
MemoryStream::MemoryStream(const void* buffer, uint32_t size)
    : m_OwnsBuffer(buffer == nullptr), m_Capacity(size),
      m_Buffer(buffer != nullptr ? static_cast<uint8_t*>(const_cast<void*>(buffer))
          : size != 0 ? static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemFile, size, 16))
                      : nullptr)
{
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        KEMRA_FREE(kMemFile, m_Buffer);
}

void MemoryStream::Grow(uint32_t count)
{
    // A request of 100 bytes adds 4096 to the capacity, one of 5000 adds 10000, so the pending
    // write fits in either case.
    const uint32_t growth = count <= kStreamGrowth ? kStreamGrowth : count * 2;
    uint8_t* grown = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemFile, m_Capacity + growth, 16));
    // Only written bytes are carried over; the rest of the old buffer holds nothing.
    if (m_WritePosition != 0)
        std::memcpy(grown, m_Buffer, m_WritePosition);
    if (m_Buffer != nullptr)
        KEMRA_FREE(kMemFile, m_Buffer);
    m_Buffer = grown;
    m_Capacity += growth;
}

// Returns the bytes taken: 0 for a borrowed buffer, else `count`. An owning stream of size 0
// allocates on its first write.
physx::PxU32 MemoryStream::write(const void* source, physx::PxU32 count)
{
    if (!m_OwnsBuffer)
        return 0;
    // Strictly below: writing exactly up to the capacity grows too.
    if (!(m_WritePosition + count < m_Capacity))
        Grow(count);
    std::memcpy(m_Buffer + m_WritePosition, source, count);
    m_WritePosition += count;
    return count;
}

physx::PxU32 MemoryStream::read(void* destination, physx::PxU32 count)
{
    // What an owning stream holds is what was written; the rest of its
    // buffer is unwritten storage.
    const uint32_t end = m_OwnsBuffer ? m_WritePosition : m_Capacity;
    // A read past the end is cut short: with 100 bytes written and 90 read, asking for 20 gives
    // 10, and the next read gives 0.
    const uint32_t available = end > m_ReadPosition ? end - m_ReadPosition : 0;
    const uint32_t taken = std::min(count, available);
    if (taken != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, taken);
    m_ReadPosition += taken;
    return taken;
}

bool CookMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags, MemoryStream& stream)
{
    physx::PxCooking* cooking = GetPxCooking();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    // The cooking check comes first, so with the kit down no mesh data is extracted and nothing is
    // logged.
    if (cooking == nullptr || !ExtractCollisionData(mesh, vertices, indices, remap))
        return false;
    // Any non-zero flag applies the transform, kCookFlipWinding included; with 0 the matrix is
    // ignored.
    if (flags != 0)
    {
        for (Vector3f& v : vertices)
            v = transform.MultiplyVector3(v);
    }
    // The hull is computed from the points alone, yet the indices were still extracted and
    // checked, so a mesh with bad triangles fails here too. Every other kind is cooked as a
    // triangle mesh.
    if (kind == kCookedConvexMesh)
    {
        physx::PxConvexMeshDesc desc;
        desc.points.data = vertices.data();
        desc.points.stride = sizeof(Vector3f);
        desc.points.count = (physx::PxU32)vertices.size();
        desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    physx::PxTriangleMeshDesc desc;
    desc.points.data = vertices.data();
    desc.points.stride = sizeof(Vector3f);
    desc.points.count = (physx::PxU32)vertices.size();
    desc.triangles.data = indices.data();
    // The stride spans a whole triangle, three 16-bit indices or 6 bytes, and the count is in
    // triangles. It has to match e16_BIT_INDICES, without which the kit would read 32-bit indices.
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.count = (physx::PxU32)(indices.size() / 3);
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    if ((flags & kCookFlipWinding) != 0)
        desc.flags |= physx::PxMeshFlag::eFLIPNORMALS;
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

namespace
{
// The void pointer holds a PxConvexMesh or a PxTriangleMesh depending on `kind`, so it must go
// back to the release function of the same kind.
void* CreateKitMesh(int kind, physx::PxInputStream& stream)
{
    physx::PxPhysics* physics = GetPxPhysics();
    if (physics == nullptr)
        return nullptr;
    if (kind == kCookedConvexMesh)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
}

void* CreateCookedMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int flags)
{
    // One stream serves both directions: cooking appends to it, then the kit reads from its
    // separate read position.
    MemoryStream stream(nullptr, 0);
    if (!CookMesh(mesh, kind, transform, flags, stream))
        return nullptr;
    return CreateKitMesh(kind, stream);
}

bool CookMeshToBytes(Mesh& mesh, int kind, int targetPlatform, dynamic_array<uint8_t>& bytes)
{
    // Cleared first, so a failed cook leaves the array empty.
    bytes.clear();
    physx::PxCooking* cooking = GetPxCooking();
    if (cooking == nullptr)
        return false;
    // The cooking object is shared, so the target platform is changed for this one cook only. Both
    // outcomes pass the restoring call below; an early return in between would leave later cooks
    // on the wrong platform.
    const physx::PxCookingParams saved = cooking->getParams();
    physx::PxCookingParams params = saved;
    params.targetPlatform = (physx::PxPlatform::Enum)targetPlatform;
    cooking->setParams(params);

    MemoryStream stream(nullptr, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    const bool cooked = CookMesh(mesh, kind, identity, 0, stream);
    if (cooked)
    {
        // Sized by the bytes written, since the stream's capacity includes unused growth.
        bytes.resize_uninitialized(stream.GetWritePosition());
        std::memcpy(bytes.data(), stream.GetData(), stream.GetWritePosition());
    }
    cooking->setParams(saved);
    return cooked;
}

// `kind` must be the one the bytes were cooked with. The stream borrows the block, so nothing is
// copied before the kit reads it.
void* CreateMeshFromCookedData(int kind, const void* bytes, int size)
{
    if (bytes == nullptr || size <= 0)
        return nullptr;
    MemoryStream stream(bytes, (uint32_t)size);
    return CreateKitMesh(kind, stream);
}

void ReleaseKitTriangleMesh(void* mesh)
{
    if (mesh != nullptr)
        static_cast<physx::PxTriangleMesh*>(mesh)->release();
}

void ReleaseKitConvexMesh(void* mesh)
{
    if (mesh != nullptr)
        static_cast<physx::PxConvexMesh*>(mesh)->release();
}

namespace
{
void* CreateMeshCollisionAtIdentity(Mesh& mesh, int kind)
{
    // With flags 0 the matrix is not applied; it only fills the parameter.
    return CreateCookedMesh(mesh, kind, Matrix4x4f::Identity(), 0);
}

void* CreateMeshFromBakedBytes(int kind, const uint8_t* bytes, size_t size)
{
    // Baked bytes come from a file: a block beyond the reader's size range is refused, not cut short.
    if (size > size_t(std::numeric_limits<int>::max()))
        return nullptr;
    // The cast is exact after the check above, and an empty block yields null in the called
    // function.
    return CreateMeshFromCookedData(kind, bytes, int(size));
}
}

void InstallMeshPhysicsHooks(bool install)
{
    // Static, because the mesh code is handed the table's address and may use it long after this
    // call. The entries must follow the field order of MeshPhysicsHooks.
    static const MeshPhysicsHooks hooks = {&CreateMeshCollisionAtIdentity, &CreateMeshFromBakedBytes,
        &ReleaseKitTriangleMesh, &ReleaseKitConvexMesh};
    SetMeshPhysicsHooks(install ? &hooks : nullptr);
}
