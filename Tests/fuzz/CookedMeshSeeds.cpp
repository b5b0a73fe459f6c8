// Writes the seeds of the cooked-mesh fuzz target with the kit's own cooker:
// a cube as a triangle mesh and as a convex mesh, each after its selector:
//   seeds_cookedmeshseeds cooked_mesh <folder>
#include <cstdio>
#include <string>

#include "Tests/fuzz/CookedMeshFuzzSupport.h"
#include "Tests/fuzz/FuzzSeedFile.h"

namespace
{
const physx::PxVec3 kCorners[8] = {physx::PxVec3(0, 0, 0), physx::PxVec3(1, 0, 0), physx::PxVec3(1, 1, 0), physx::PxVec3(0, 1, 0),
    physx::PxVec3(0, 0, 1), physx::PxVec3(1, 0, 1), physx::PxVec3(1, 1, 1), physx::PxVec3(0, 1, 1)};
// Two triangles for each cube face, wound so that their normals point outwards: 0, 2, 1 on the z =
// 0 face gives a normal of (0, 0, -1).
const physx::PxU16 kTriangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1,
    2, 6, 1, 6, 5};

// The description only borrows kCorners, which has static storage and so outlives both cooking
// calls.
physx::PxBoundedData Corners()
{
    physx::PxBoundedData points;
    points.data = kCorners;
    points.stride = sizeof(physx::PxVec3);
    points.count = 8;
    return points;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s cooked_mesh <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    physx::PxTriangleMeshDesc triangles;
    triangles.points = Corners();
    triangles.triangles.data = kTriangles;
    // The stride spans a whole triangle, three indices or 6 bytes, so 12 triangles use up all 36
    // entries.
    triangles.triangles.stride = 3 * sizeof(physx::PxU16);
    triangles.triangles.count = 12;
    // Indices count as 32-bit unless this flag is set, which would misread the PxU16 table.
    triangles.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    cookedfuzz::ByteWriter triangleBytes;
    physx::PxConvexMeshDesc convex;
    convex.points = Corners();
    // No polygons are given, so the cooker has to build the hull from the points.
    convex.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    cookedfuzz::ByteWriter convexBytes;
    const bool cooked = physx::PxCookTriangleMesh(triangles, triangleBytes) && physx::PxCookConvexMesh(convex, convexBytes);
    // Selector 0 marks the triangle mesh and 1 the convex one; nothing is written unless both
    // cooked.
    const bool ok = cooked && fuzzseeds::WriteSeed(folder + "/triangles", 0, triangleBytes.m_Bytes) &&
        fuzzseeds::WriteSeed(folder + "/convex", 1, convexBytes.m_Bytes);
    return ok ? 0 : 1;
}
