// Reads arbitrary bytes as cooked collision meshes: the first byte picks the
// triangle (even) or convex (odd) reader. Counts claimed beyond the bytes,
// indices beyond the vertices and non-finite points must be refused before
// Bullet builds a shape over them; what is accepted is walked whole.
#include "Tests/fuzz/CookedMeshFuzzSupport.h"

namespace
{
volatile float s_Sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    cookedfuzz::ByteReader reader(data + 1, size - 1);
    if ((data[0] & 1) == 0)
    {
        if (physx::PxTriangleMesh* mesh = physx::PxTriangleMesh::read(reader))
        {
            for (physx::PxU32 i = 0; i < mesh->getNbTriangles() * 3; ++i)
                s_Sink = mesh->getVertices()[mesh->getTriangles()[i]].x;
            mesh->release();
        }
        return 0;
    }
    if (physx::PxConvexMesh* mesh = physx::PxConvexMesh::read(reader))
    {
        for (physx::PxU32 i = 0; i < mesh->getNbVertices(); ++i)
            s_Sink = mesh->getVertices()[i].y;
        mesh->release();
    }
    return 0;
}
