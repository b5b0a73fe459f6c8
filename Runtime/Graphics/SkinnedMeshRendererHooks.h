#pragma once

#include <cstdint>

struct JobFence;
class Object;
class SharedMeshData;
class Matrix4x4f;
namespace Kemra
{
class GameObject;
}

// What an animator computes for a renderer it drives (the optimised path):
// plain world matrices of the bones (flag 1), or skinning matrices relative
// to the root index times the bind poses (flag 0).
struct AnimatorSkinningRecord
{
    Object* animator;
    const uint16_t* skeletonIndices;
    int32_t rootSkeletonIndex;
    int32_t boneCount;
    // Null for world matrices; its bind poses are applied otherwise.
    SharedMeshData* bindPoseMesh;
    int32_t worldMatrices;
    Matrix4x4f* output;
};

// What a skinned renderer asks of the modules above it: the animation
// module (animators and their skeletons), the physics module's cloth and the
// player's setting. Null members: no animator path, no cloth, GPU skinning off.
struct SkinnedMeshRendererHooks
{
    // The animator (class 95) on `gameObject`, null when it has none.
    Object* (*findAnimator)(Kemra::GameObject& gameObject);
    // Maps bone-name hashes to skeleton indices; false (the module logs why)
    // when one is missing.
    bool (*mapBoneHashes)(Object& animator, const uint32_t* hashes, int count, uint16_t* out);
    // Fills the record's output at once.
    void (*computeSkinningMatrices)(AnimatorSkinningRecord& record);
    // The animator's job fence, which the skinning-matrix job follows and then replaces.
    JobFence* (*getAnimatorFence)(Object& animator);
    // Skinned vertices handed to the renderer's cloth.
    void (*passVerticesToCloth)(void* cloth, const float* positions, const float* normals, const float* tangents,
        int stride, bool initial);
    // The player setting "gpuSkinning".
    bool (*gpuSkinningEnabled)();
};
void SetSkinnedMeshRendererHooks(const SkinnedMeshRendererHooks* hooks);
const SkinnedMeshRendererHooks& GetSkinnedMeshRendererHooks();
