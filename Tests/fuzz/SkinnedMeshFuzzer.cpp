// Reads arbitrary bytes as a stored mesh and a stored skinned mesh renderer
// with the reader the first byte picks, gives the renderer the mesh and one
// bone transform per bind pose (at most 64), and runs one CPU skinning pass on
// the recording device: whatever the bone influences, bind poses, blend-shape
// records and stored weights say, no read or write may leave their arrays,
// the vertex stream or the renderer's buffer.
#include <algorithm>

#include "Tests/fuzz/SkinnedMeshFuzzSupport.h"

using namespace skinnedmeshfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngine();
    if (size < 5)
        return 0;
    const uint8_t selector = data[0];
    uint32_t meshSize = 0;
    std::memcpy(&meshSize, data + 1, 4);
    const size_t rest = size - 5;
    meshSize = uint32_t(std::min<size_t>(meshSize, rest));

    Mesh* mesh = MakeMesh();
    ReadSelected(*mesh, selector, data + 5, meshSize);
    mesh->AwakeFromLoad(kDidLoadFromDisk);

    SkinnedMeshRenderer* renderer = MakeRenderer();
    Kemra::GameObject& owner = renderer->GetGameObject();
    ReadSelected(*renderer, selector, data + 5 + meshSize, rest - meshSize);
    // The owner link and the references are the loader's, not the stored bytes'.
    renderer->SetGameObjectInternal(&owner);
    renderer->SetRootBone(nullptr);
    renderer->SetMesh(mesh);
    std::vector<Kemra::GameObject*> boneObjects;
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    const size_t boneCount = std::min<size_t>(mesh->GetBindPose().size(), 64);
    for (size_t i = 0; i < boneCount; ++i)
    {
        Kemra::GameObject* bone = CreateGameObject("Bone", "Transform");
        bone->QueryTransform()->SetPosition(Vector3f(float(i), 1.0f, 0.0f));
        boneObjects.push_back(bone);
        bones.push_back(PPtr<Transform>(bone->QueryTransform()));
    }
    renderer->SetBones(bones);
    renderer->AwakeFromLoad(kDidLoadFromDisk);

    renderer->OnVisible();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &skinned);
    for (SkinnedMeshRenderer* each : skinned)
        SkinnedMeshRenderer::FinishGeometryJob(*each);
    renderer->OnInvisible();

    DestroyObjectImmediate(&owner, false);
    for (Kemra::GameObject* bone : boneObjects)
        DestroyObjectImmediate(bone, false);
    DeleteObject(mesh);
    return 0;
}
