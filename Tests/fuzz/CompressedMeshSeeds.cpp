// Writes the seeds of the compressed-mesh fuzz target from the mesh's own
// writer: a skinned mesh with every packed channel at levels 1-3, for each
// reader, so no binary seeds are kept in the repository:
//   seeds_compressedmeshseeds compressed_mesh <folder>
#include <string>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Tests/fuzz/MeshReadFuzzSupport.h"

using namespace meshfuzz;

namespace
{
// One four-vertex quad is filled with every kind of channel, then serialized at each compression
// level and saved once per reader selector, giving nine files. The quad is built afresh for each
// level, so no level starts from a mesh that was already written. All the per-vertex arrays hold
// four entries, matching the positions.
void FillSkinnedQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(0.6f, 0.8f, 0), Vector3f(0, 1, 0)};
    mesh.SetNormals(normals, 4);
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, -1), Vector4f(0, 0, 1, 1), Vector4f(1, 0, 0, -1)};
    mesh.SetTangents(tangents, 4);
    const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh.SetUV2D(0, uv, 4);
    // A flat array with three floats per vertex, so 12 floats for 4 vertices; the third vertex
    // reads (2, 2, 1).
    const float uv3[12] = {0, 0, 0, 2, 0, 0, 2, 2, 1, 0, 2, 1};
    mesh.SetUVImpl(1, uv3, 3, 4);
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
        ColorRGBA32(9, 9, 9, 9)};
    mesh.SetColors32(colors, 4);
    // Weights come first, then bone indices. The vertices use one, two, four and two bones, and
    // each set of weights sums to one, as in 0.4 + 0.3 + 0.2 + 0.1. Indices reach 3, which is why
    // four bind poses are set below.
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, 3}}, {{0.7f, 0.3f, 0, 0}, {3, 2, 0, 0}}};
    mesh.SetSkin(skin, 4);
    Matrix4x4f poses[4];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    mesh.SetBindPose(poses, 4);
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetTriangles(triangles, 6, 0);
    mesh.RecalculateBounds();
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (int level = 1; level <= 3; ++level)
    {
        Mesh* mesh = Make();
        FillSkinnedQuad(*mesh);
        // The level must be set before Write, since it decides how the channels are stored.
        mesh->SetMeshCompression(uint8_t(level));
        const std::vector<uint8_t> bytes = Write(*mesh);
        const std::string name = folder + "/compressed" + std::to_string(level);
        // The call stands before "&& ok" so that a failed write does not stop the later ones, yet
        // still makes the result false.
        ok = WriteSeed(name, 0, bytes) && ok;
        ok = WriteSeed(name + "_typetree", kTypeTree, bytes) && ok;
        ok = WriteSeed(name + "_swapped", kSwapped, bytes) && ok;
        mesh->MainThreadCleanup();
        delete mesh;
    }
    return ok;
}
}

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "compressed_mesh", WriteSeeds);
}
