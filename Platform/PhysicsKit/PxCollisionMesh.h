#pragma once

#include <memory>
#include <vector>

#include "Platform/PhysicsKit/PxTypes.h"

class btBvhTriangleMeshShape;
class btConvexHullShape;
class btTriangleIndexVertexArray;
struct btIndexedMesh;

// Collision meshes: the kit's streams, the cooking descriptors, and the
// triangle and convex meshes built from cooked bytes.
//
// Cooked bytes (little-endian, all read back as outside data):
//   "KPCM", u32 version (1), u32 kind (0 triangles, 1 convex), u32 count0, u32 count1
//   triangles: count0 vertices (3 floats), count1 triangles (3 u16 each)
//   convex:    count0 hull vertices (3 floats), count1 polygon sizes (u16 each),
//              then the polygons' vertex indices (u16 each, the sizes' sum)
// Vertex counts are at most 65,536; every index names a vertex.
namespace physx
{
class PxOutputStream
{
public:
    virtual ~PxOutputStream() {}
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() {}
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

struct PxBoundedData
{
    const void* data = nullptr;
    PxU32 stride = 0;
    PxU32 count = 0;
};

namespace PxMeshFlag
{
enum Enum : PxU16
{
    eFLIPNORMALS = 1 << 0,
    e16_BIT_INDICES = 1 << 1,
};
}

namespace PxConvexFlag
{
enum Enum : PxU16
{
    e16_BIT_INDICES = 1 << 0,
    eCOMPUTE_CONVEX = 1 << 2,
};
}

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxU16 flags = 0;
    PxReal convexEdgeThreshold = 0.001f;
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxU16 flags = 0;
    PxU16 vertexLimit = 256;
};

constexpr PxU32 kCookedMeshVersion = 1;
constexpr PxU32 kMaxCookedVertices = 65536;

// Bullet's view of packed points (3 floats) and 16-bit triangles, unowned.
btIndexedMesh PxDescribeTriangles(const PxVec3* points, PxU32 pointCount, const PxU16* triangles, PxU32 triangleCount);

// Reference counted: created with one reference, freed when the last goes.
class PxTriangleMesh
{
public:
    PxU32 getNbVertices() const { return (PxU32)m_Vertices.size(); }
    PxU32 getNbTriangles() const { return (PxU32)m_Triangles.size() / 3; }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    const PxU16* getTriangles() const { return m_Triangles.data(); }
    btBvhTriangleMeshShape& getBulletShape() { return *m_Shape; }
    void acquireReference() { ++m_References; }
    PxU32 getReferenceCount() const { return m_References; }
    void release();

    // Null for bytes that are not a valid cooked triangle mesh.
    static PxTriangleMesh* read(PxInputStream& stream);

private:
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxTriangleMesh(std::vector<PxVec3> vertices, std::vector<PxU16> triangles);
    ~PxTriangleMesh();
    std::vector<PxVec3> m_Vertices;
    std::vector<PxU16> m_Triangles;
    std::unique_ptr<btTriangleIndexVertexArray> m_Arrays;
    std::unique_ptr<btBvhTriangleMeshShape> m_Shape;
    PxU32 m_References = 1;
};

class PxConvexMesh
{
public:
    PxU32 getNbVertices() const { return (PxU32)m_Vertices.size(); }
    PxU32 getNbPolygons() const { return (PxU32)m_PolygonSizes.size(); }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    btConvexHullShape& getBulletShape() { return *m_Shape; }
    void acquireReference() { ++m_References; }
    PxU32 getReferenceCount() const { return m_References; }
    void release();

    static PxConvexMesh* read(PxInputStream& stream);

private:
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxConvexMesh(std::vector<PxVec3> vertices, std::vector<PxU16> sizes, std::vector<PxU16> indices);
    ~PxConvexMesh();
    std::vector<PxVec3> m_Vertices;
    std::vector<PxU16> m_PolygonSizes;
    std::vector<PxU16> m_PolygonIndices;
    std::unique_ptr<btConvexHullShape> m_Shape;
    PxU32 m_References = 1;
};

// Cooks into `stream` in the format above; false (code 4) for a descriptor
// that names no points, more than 65,536 of them, or an index beyond them.
bool PxCookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);
// Computes the hull of the points; above the vertex limit the hull is
// reduced to fewer points first.
bool PxCookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream);
}

namespace physx
{
struct PxHeightFieldSample
{
    int16_t height;
    PxU8 materialIndex0;
    PxU8 materialIndex1;
};

struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxBoundedData samples;
    PxReal thickness = -1.0f;
};

// The samples of a height field, kept for the shapes that come to use them.
class PxHeightField
{
public:
    PxU32 getNbRows() const { return m_Rows; }
    PxU32 getNbColumns() const { return m_Columns; }
    const PxHeightFieldSample* getSamples() const { return m_Samples.data(); }
    void acquireReference() { ++m_References; }
    PxU32 getReferenceCount() const { return m_References; }
    void release();

    // Null (code 4) without rows, columns or samples.
    static PxHeightField* create(const PxHeightFieldDesc& desc);

private:
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxHeightField(PxU32 rows, PxU32 columns, std::vector<PxHeightFieldSample> samples)
        : m_Rows(rows), m_Columns(columns), m_Samples(std::move(samples))
    {
    }
    PxU32 m_Rows;
    PxU32 m_Columns;
    std::vector<PxHeightFieldSample> m_Samples;
    PxU32 m_References = 1;
};
}
