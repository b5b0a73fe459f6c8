// Writes the seeds of the skinned mesh fuzz target from the classes' own
// writers, for each reader, so no binary seeds are kept in the repository:
//   seeds_skinnedmeshseeds skinned_mesh <folder>
#include <string>

#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Tests/fuzz/SkinnedMeshFuzzSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

using namespace skinnedmeshfuzz;

namespace
{
// Two bones, a strip of four vertices and one blend-shape channel of one frame.
Mesh* SkinnedStrip()
{
    Mesh* mesh = MakeMesh();
    const Matrix4x4f poses[2] = {Matrix4x4f::Identity(), Matrix4x4f::Identity()};
    mesh->SetBindPose(poses, 2);
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    mesh->SetSkin(skin, 4);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShapeChannel channel;
    channel.name = "Raise";
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.shapes.push_back({0, 1, false, false});
    shapes.fullWeights.push_back(100.0f);
    BlendShapeVertex moved{};
    moved.index = 3;
    moved.vertex = Vector3f(0, 1, 0);
    shapes.vertices.push_back(moved);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
    mesh->SetVertices(positions, 4);
    const int32_t triangles[6] = {0, 1, 2, 1, 3, 2};
    mesh->SetTriangles(triangles, 6, 0);
    return mesh;
}

// The stored form as a big-endian writer would have left it.
std::vector<uint8_t> Swapped(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    std::vector<uint8_t> bytes = Write(object);
    ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false);
    return bytes;
}

bool WriteSeedsOf(const std::string& base, Mesh& mesh, SkinnedMeshRenderer& renderer)
{
    const std::vector<uint8_t> bytes = Join(Write(mesh), Write(renderer));
    bool ok = WriteSeed(base, 0, bytes);
    ok = WriteSeed(base + "_swapped", kSwapped, Join(Swapped(mesh), Swapped(renderer))) && ok;
    return WriteSeed(base + "_typetree", kTypeTree, bytes) && ok;
}

bool WriteSeeds(const std::string& folder)
{
    StartEngine();
    Mesh* mesh = SkinnedStrip();
    SkinnedMeshRenderer* renderer = MakeRenderer();
    bool ok = WriteSeedsOf(folder + "/default", *mesh, *renderer);
    renderer->SetMesh(mesh);
    renderer->SetQuality(2);
    renderer->SetBlendShapeWeight(0, 50.0f);
    renderer->SetUpdateWhenOffscreen(true);
    ok = WriteSeedsOf(folder + "/weighted", *mesh, *renderer) && ok;
    DestroyObjectImmediate(&renderer->GetGameObject(), false);
    DeleteObject(mesh);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    return SeedMain(argc, argv, "skinned_mesh", WriteSeeds);
}
