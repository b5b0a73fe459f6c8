/*
 * Turns raw point and index buffers into a compact binary form, and turns that form back into
 * reference-counted collision meshes backed by Bullet shapes. The cooking functions check and pack
 * the descriptor's data, then write a header followed by tightly packed arrays. The read functions
 * take the same arrays in the same order and check them before any mesh object exists, so the
 * constructors can rely on non-empty, in-range data. Height fields skip the stream and copy their
 * samples straight from a descriptor. Refused input is reported through one shared helper.
 */
#include "Platform/PhysicsKit/PxCollisionMesh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>
#include <cmath>
#include <cstring>

#include "Platform/PhysicsKit/BulletConversions.h"
#include "Platform/PhysicsKit/PxFoundation.h"

namespace physx
{
namespace
{
constexpr char kMagic[4] = {'K', 'P', 'C', 'M'};
constexpr PxU32 kTriangleKind = 0;
constexpr PxU32 kConvexKind = 1;
// Elements are read in chunks, so a count larger than the bytes behind it
// fails at the end of the stream instead of reserving its claim up front.
constexpr size_t kReadChunk = 4096;

// Written and read as raw memory, so the field order and sizes are the format itself. The five
// 4-byte fields leave no padding.
struct CookedHeader
{
    char magic[4];
    PxU32 version;
    PxU32 kind;
    PxU32 count0;
    PxU32 count1;
};
static_assert(sizeof(CookedHeader) == 20, "cooked header is 20 bytes");

// Returns false so that a cooking function can report and fail in one statement. The functions
// that return pointers ignore the result and return null themselves.
bool Refuse(const char* message)
{
    PxReportError(PxErrorCode::eINVALID_PARAMETER, message, __FILE__, __LINE__);
    return false;
}

// An empty array succeeds without calling the stream. Otherwise a short write counts as failure,
// and the && chains in the callers then stop writing.
bool WriteAll(PxOutputStream& stream, const void* data, size_t size)
{
    return size == 0 || stream.write(data, (PxU32)size) == size;
}

bool WriteHeader(PxOutputStream& stream, PxU32 kind, PxU32 count0, PxU32 count1)
{
    CookedHeader header;
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.version = kCookedMeshVersion;
    header.kind = kind;
    header.count0 = count0;
    header.count1 = count1;
    return WriteAll(stream, &header, sizeof(header));
}

// The kind must match what the caller expects, so convex bytes never load as triangles. Only
// count0 is bounded here; an inflated count1 runs out of stream in ReadArray.
bool ReadHeader(PxInputStream& stream, PxU32 kind, CookedHeader& header)
{
    if (stream.read(&header, sizeof(header)) != sizeof(header))
        return false;
    return std::memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && header.version == kCookedMeshVersion &&
        header.kind == kind && header.count0 <= kMaxCookedVertices;
}

// Grows the vector only as bytes arrive: a count of 10,000 takes reads of 4096, 4096 and 1808
// elements. On failure `out` keeps a partly filled tail, so callers must drop it when this returns
// false.
template<class T>
bool ReadArray(PxInputStream& stream, size_t count, std::vector<T>& out)
{
    out.clear();
    while (out.size() < count)
    {
        const size_t chunk = std::min(kReadChunk, count - out.size());
        const size_t start = out.size();
        out.resize(start + chunk);
        const PxU32 bytes = (PxU32)(chunk * sizeof(T));
        if (stream.read(out.data() + start, bytes) != bytes)
            return false;
    }
    return true;
}

bool AllFinite(const std::vector<PxVec3>& vertices)
{
    for (const PxVec3& v : vertices)
    {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    }
    return true;
}

// Indices are 16-bit, so with the full 65,536 vertices each possible value passes. With 100
// vertices, 99 passes and 100 fails.
bool IndicesBelow(const std::vector<PxU16>& indices, size_t vertexCount)
{
    for (PxU16 index : indices)
    {
        if (index >= vertexCount)
            return false;
    }
    return true;
}

// Packs strided points tightly. With a stride of 24, point 2 is copied from byte 48. Copying bytes
// avoids any alignment demand on the source, and widening `i` first keeps the offset from wrapping
// at 32 bits where size_t is 64-bit.
std::vector<PxVec3> GatherPoints(const PxBoundedData& points)
{
    std::vector<PxVec3> out(points.count);
    const PxU8* source = static_cast<const PxU8*>(points.data);
    for (PxU32 i = 0; i < points.count; ++i)
        std::memcpy(&out[i], source + (size_t)i * points.stride, sizeof(PxVec3));
    return out;
}

// The zero shrink arguments keep the hull at the points' own size. `points` must not be empty,
// because its first element is addressed, and fewer than 4 hull vertices is refused since a solid
// needs at least that many corners.
bool ComputeHull(const std::vector<PxVec3>& points, btConvexHullComputer& hull)
{
    return hull.compute(&points[0].x, sizeof(PxVec3), (int)points.size(), 0.0f, 0.0f) >= 0.0f &&
        hull.vertices.size() >= 4;
}

// Bullet's hull reduction keeps the points that bound the hull best.
std::vector<PxVec3> ReduceHullPoints(const btConvexHullComputer& hull)
{
    // The stride is that of btVector3, which carries a fourth padding float, unlike the packed
    // PxVec3.
    btConvexHullShape shape(&hull.vertices[0].x(), hull.vertices.size(), sizeof(btVector3));
    btShapeHull reducer(&shape);
    reducer.buildHull(0.0f);
    std::vector<PxVec3> reduced;
    for (int i = 0; i < reducer.numVertices(); ++i)
        reduced.push_back(FromBullet(reducer.getVertexPointer()[i]));
    return reduced;
}
}

bool PxCookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    if (desc.points.data == nullptr || desc.points.count == 0 || desc.points.count > kMaxCookedVertices)
        return Refuse("PxCooking::cookTriangleMesh: the mesh needs between 1 and 65536 points.");
    if ((desc.flags & PxMeshFlag::e16_BIT_INDICES) == 0 || desc.triangles.data == nullptr)
        return Refuse("PxCooking::cookTriangleMesh: 16-bit triangles are required.");
    const std::vector<PxVec3> vertices = GatherPoints(desc.points);
    std::vector<PxU16> triangles((size_t)desc.triangles.count * 3);
    const PxU8* source = static_cast<const PxU8*>(desc.triangles.data);
    // Swapping the last two corners reverses the winding and so the face normal: 5, 6, 7 becomes
    // 5, 7, 6.
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        PxU16 corner[3];
        std::memcpy(corner, source + (size_t)t * desc.triangles.stride, sizeof(corner));
        triangles[t * 3] = corner[0];
        triangles[t * 3 + 1] = flip ? corner[2] : corner[1];
        triangles[t * 3 + 2] = flip ? corner[1] : corner[2];
    }
    // Checked before the header is written, so a refused mesh leaves nothing in the stream.
    if (!IndicesBelow(triangles, vertices.size()))
        return Refuse("PxCooking::cookTriangleMesh: a triangle index lies beyond the points.");
    return WriteHeader(stream, kTriangleKind, (PxU32)vertices.size(), desc.triangles.count) &&
        WriteAll(stream, vertices.data(), vertices.size() * sizeof(PxVec3)) &&
        WriteAll(stream, triangles.data(), triangles.size() * sizeof(PxU16));
}

bool PxCookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream)
{
    if (desc.points.data == nullptr || desc.points.count < 4)
        return Refuse("PxCooking::cookConvexMesh: a hull needs at least 4 points.");
    btConvexHullComputer hull;
    if (!ComputeHull(GatherPoints(desc.points), hull))
        return Refuse("PxCooking::cookConvexMesh: the points span no volume.");
    // The reduced points are returned in a vector of their own before compute refills `hull`, so
    // the same object can serve as source and result.
    if (hull.vertices.size() > (int)desc.vertexLimit && !ComputeHull(ReduceHullPoints(hull), hull))
        return Refuse("PxCooking::cookConvexMesh: the reduced hull spans no volume.");

    std::vector<PxVec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBullet(hull.vertices[i]));
    std::vector<PxU16> sizes;
    std::vector<PxU16> indices;
    // Each face entry is the index of one edge on its border. Following getNextEdgeOfFace circles
    // the face back to that edge, which is why the test comes after the body. A tetrahedron gives
    // four sizes of 3 and 12 indices.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = start;
        PxU16 size = 0;
        do
        {
            indices.push_back((PxU16)edge->getTargetVertex());
            ++size;
            edge = edge->getNextEdgeOfFace();
        } while (edge != start);
        sizes.push_back(size);
    }
    return WriteHeader(stream, kConvexKind, (PxU32)vertices.size(), (PxU32)sizes.size()) &&
        WriteAll(stream, vertices.data(), vertices.size() * sizeof(PxVec3)) &&
        WriteAll(stream, sizes.data(), sizes.size() * sizeof(PxU16)) &&
        WriteAll(stream, indices.data(), indices.size() * sizeof(PxU16));
}

// The strides are 6 bytes per triangle and 12 per point. Bullet keeps these pointers, so both
// arrays must stay alive and unmoved while the result is in use.
btIndexedMesh PxDescribeTriangles(const PxVec3* points, PxU32 pointCount, const PxU16* triangles, PxU32 triangleCount)
{
    btIndexedMesh part;
    part.m_numTriangles = (int)triangleCount;
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles);
    part.m_triangleIndexStride = 3 * sizeof(PxU16);
    part.m_numVertices = (int)pointCount;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(points);
    part.m_vertexStride = sizeof(PxVec3);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    return part;
}

// The vectors are moved into the members first, because Bullet is then given pointers into them.
// They must not be resized afterwards. The shape in turn refers to m_Arrays, which is declared
// before it and therefore destroyed after it.
PxTriangleMesh::PxTriangleMesh(std::vector<PxVec3> vertices, std::vector<PxU16> triangles)
    : m_Vertices(std::move(vertices)), m_Triangles(std::move(triangles))
{
    m_Arrays = std::make_unique<btTriangleIndexVertexArray>();
    // addIndexedMesh overwrites the part's index type with its own argument, which defaults to
    // 32-bit, so PHY_SHORT has to be passed again.
    m_Arrays->addIndexedMesh(PxDescribeTriangles(m_Vertices.data(), getNbVertices(), m_Triangles.data(), getNbTriangles()), PHY_SHORT);
    m_Shape = std::make_unique<btBvhTriangleMeshShape>(m_Arrays.get(), true);
}

// Defined here, where the Bullet types are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
PxTriangleMesh::~PxTriangleMesh() = default;

// Dropping the last reference destroys the object, so the caller must not touch it after giving up
// its own reference.
void PxTriangleMesh::release()
{
    if (--m_References == 0)
        PxDelete(this);
}

// The checks short-circuit in order: the header gives the counts, the counts size the reads, and
// the indices are compared with the vertices read. Non-finite coordinates are refused because they
// would spoil the bounds in the BVH.
PxTriangleMesh* PxTriangleMesh::read(PxInputStream& stream)
{
    CookedHeader header;
    std::vector<PxVec3> vertices;
    std::vector<PxU16> triangles;
    // A BVH needs at least one triangle.
    if (!ReadHeader(stream, kTriangleKind, header) || header.count0 == 0 || header.count1 == 0 ||
        !ReadArray(stream, header.count0, vertices) || !ReadArray(stream, (size_t)header.count1 * 3, triangles) ||
        !AllFinite(vertices) || !IndicesBelow(triangles, vertices.size()))
    {
        Refuse("PxPhysics::createTriangleMesh: the cooked bytes are not a valid triangle mesh.");
        return nullptr;
    }
    return PxNew<PxTriangleMesh>(std::move(vertices), std::move(triangles));
}

PxConvexMesh::PxConvexMesh(std::vector<PxVec3> vertices, std::vector<PxU16> sizes, std::vector<PxU16> indices)
    : m_Vertices(std::move(vertices)), m_PolygonSizes(std::move(sizes)), m_PolygonIndices(std::move(indices))
{
    // btConvexHullShape copies the points, so unlike the triangle mesh it does not depend on
    // m_Vertices afterwards. The vector must not be empty; read() ensures at least 4.
    m_Shape = std::make_unique<btConvexHullShape>(&m_Vertices[0].x, (int)m_Vertices.size(), (int)sizeof(PxVec3));
}

PxConvexMesh::~PxConvexMesh() = default;

void PxConvexMesh::release()
{
    if (--m_References == 0)
        PxDelete(this);
}

PxConvexMesh* PxConvexMesh::read(PxInputStream& stream)
{
    CookedHeader header;
    std::vector<PxVec3> vertices;
    std::vector<PxU16> sizes;
    std::vector<PxU16> indices;
    bool valid = ReadHeader(stream, kConvexKind, header) && header.count0 >= 4 &&
        ReadArray(stream, header.count0, vertices) && ReadArray(stream, header.count1, sizes) && AllFinite(vertices);
    // The index count is not stored but summed from the polygon sizes, so sizes 3, 3, 3, 3 call
    // for 12 indices. `valid` guards the loop because a failed read may leave partial sizes.
    size_t total = 0;
    for (size_t i = 0; valid && i < sizes.size(); ++i)
        total += sizes[i];
    valid = valid && ReadArray(stream, total, indices) && IndicesBelow(indices, vertices.size());
    if (!valid)
    {
        Refuse("PxPhysics::createConvexMesh: the cooked bytes are not a valid convex mesh.");
        return nullptr;
    }
    return PxNew<PxConvexMesh>(std::move(vertices), std::move(sizes), std::move(indices));
}
}

namespace physx
{
void PxHeightField::release()
{
    if (--m_References == 0)
        PxDelete(this);
}

PxHeightField* PxHeightField::create(const PxHeightFieldDesc& desc)
{
    // Multiplied in 64 bits, since 65,536 rows by 65,536 columns would wrap to 0 in 32. The cap of
    // 0x10000000 samples, at 4 bytes each, limits the copy to 1 GiB.
    const uint64_t count = (uint64_t)desc.nbRows * desc.nbColumns;
    if (count == 0 || count > 0x10000000u || desc.samples.data == nullptr || desc.samples.stride < sizeof(PxHeightFieldSample))
    {
        Refuse("PxPhysics::createHeightField: the descriptor names no samples.");
        return nullptr;
    }
    std::vector<PxHeightFieldSample> samples((size_t)count);
    const PxU8* source = static_cast<const PxU8*>(desc.samples.data);
    // The samples are copied tightly packed, so the caller's buffer can be freed once create()
    // returns.
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], source + i * desc.samples.stride, sizeof(PxHeightFieldSample));
    return PxNew<PxHeightField>(desc.nbRows, desc.nbColumns, std::move(samples));
}
}
