// Writes the seeds of the mesh fuzz target from the mesh's own writer, for
// each reader, so no binary seeds are kept in the repository:
//   seeds_meshreadseeds mesh_read <folder>
#include <string>

#include "Tests/fuzz/MeshReadFuzzSupport.h"

using namespace meshfuzz;

namespace
{
bool WriteSeeds(const std::string& folder)
{
    Mesh* mesh = Make();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 4);
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetNormals(normals, 4);
    const ColorRGBA32 colors[4] = {};
    mesh->SetColors32(colors, 4);
    mesh->SetSubMeshCount(2, false);
    const int32_t triangles[3] = {0, 1, 2};
    const int32_t strip[4] = {0, 1, 2, 3};
    mesh->SetTriangles(triangles, 3, 0);
    mesh->SetIndicesChecked(strip, 4, 1, kSubMeshTriangleStrip, 0);
    const std::vector<uint8_t> bytes = Write(*mesh);
    bool ok = WriteSeed(folder + "/mesh", 0, bytes);
    ok = WriteSeed(folder + "/mesh_typetree", kTypeTree, bytes) && ok;
    ok = WriteSeed(folder + "/mesh_swapped", kSwapped, bytes) && ok;
    mesh->MainThreadCleanup();
    delete mesh;
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "mesh_read", WriteSeeds);
}
