/*
 * Links Animators to mesh skinning through two tables of function pointers, which the install
 * function fills and the remove function clears. Through them a renderer can find the Animator on
 * a game object, turn bone name hashes into skeleton indices, reach the Animator's job fence and
 * have its skin matrices computed. Matrices are built from the Animator's global pose by skeleton
 * index, so an index only has meaning for the skeleton it was looked up in. Objects that are not
 * Animators are turned away with null, false or identity matrices.
 */
#include "Runtime/Animator/AnimatorModuleInterface.h"

#include "Runtime/Animation/AnimatorModuleHooks.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Compares the exact class ID, so an object with any other ID, even one of a derived class, gives
// null.
Animator* AsAnimator(Object& object)
{
    return object.GetClassID() == Animator::kClassID ? static_cast<Animator*>(&object) : nullptr;
}

// Stores columns one after another, four floats each, so the translation lands in elements 12 to
// 14. The bottom row is written as 0, 0, 0, 1 whatever the source's fourth components hold.
Matrix4x4f ToMatrix(const kinetra::affineX& a)
{
    Matrix4x4f m;
    for (int column = 0; column < 4; ++column)
    {
        const kinetra::float4& c = a.m_Col[column];
        m.m_Data[column * 4 + 0] = c.x;
        m.m_Data[column * 4 + 1] = c.y;
        m.m_Data[column * 4 + 2] = c.z;
        m.m_Data[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
    return m;
}

// Reverses ToMatrix. The matrix's bottom row is ignored, so only an affine matrix comes through
// unchanged.
kinetra::affineX FromMatrix(const Matrix4x4f& m)
{
    kinetra::affineX a;
    for (int column = 0; column < 4; ++column)
        a.m_Col[column] = kinetra::float4{m.m_Data[column * 4 + 0], m.m_Data[column * 4 + 1], m.m_Data[column * 4 + 2],
            column == 3 ? 1.0f : 0.0f};
    return a;
}

const void* AnimatorPoseData(Object& animator)
{
    return GetAnimatorJobFence(animator);
}

}

// Succeeds only when every hash is found. It stops at the first miss, with the earlier entries of
// `out` already written, so callers must go by the return value. An Animator that has its
// transform hierarchy is refused before any lookup.
bool MapBonesToAvatarSkeleton(Object& object, const uint32_t* hashes, int count, uint16_t* out)
{
    Animator* animator = AsAnimator(object);
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    const kinetra::AvatarConstant* constant = animator->PrepareAvatarConstant();
    const kinetra::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_NodeCount == 0)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t index = kinetra::FindSkeletonNodeIndex(skeleton, hashes[i]);
        if (index == -1)
        {
            Avatar* avatar = animator->GetAvatarReference().Dereference();
            LogString(FormatString("The input bones do not match the skeleton of the Avatar(%s).\n"
                                   "Please check if the Avatar is generated in optimized mode, or if the Avatar is valid "
                                   "for the attached SkinnedMeshRenderer.",
                          avatar != nullptr ? avatar->GetName() : "NULL")
                          .c_str(),
                0, __FILE__, __LINE__, kLogModeError, avatar != nullptr ? avatar->GetInstanceID() : 0);
            return false;
        }
        out[i] = (uint16_t)index;
    }
    return true;
}

// Hands out the address of the Animator's own fence, so the pointer must not outlive the Animator.
JobFence* GetAnimatorJobFence(Object& object)
{
    Animator* animator = AsAnimator(object);
    return animator != nullptr ? &animator->GetPendingFence() : nullptr;
}

void ComputeSkinMatrices(AnimatorSkinningRecord& record)
{
    Animator* animator = record.animator != nullptr ? AsAnimator(*record.animator) : nullptr;
    kinetra::SkeletonPoseAffine* temporary = nullptr;
    const kinetra::SkeletonPoseAffine* pose = animator != nullptr ? animator->ComputeRootedGlobalPose(temporary) : nullptr;
    if (pose == nullptr)
    {
        LogError("no animated pose. thread failure.");
        // Every output is still written, so the caller never reads uninitialised matrices.
        for (int i = 0; i < record.boneCount; ++i)
            record.output[i].SetIdentity();
        return;
    }
    // Indices outside the pose (a root the skeleton lacks, a stale mapping)
    // stand for the identity rather than reading past it.
    const uint32_t nodes = pose->m_Count;
    auto node = [&](int32_t index) {
        return index >= 0 && (uint32_t)index < nodes ? (*pose)[(uint32_t)index] : kinetra::AffineIdentity();
    };
    const kinetra::affineX root = node(record.rootSkeletonIndex);
    const Matrix4x4f* bindPoses =
        record.bindPoseMesh != nullptr && !record.bindPoseMesh->m_BindPose.empty() ? record.bindPoseMesh->m_BindPose.data() : nullptr;
    const size_t bindPoseCount = bindPoses != nullptr ? record.bindPoseMesh->m_BindPose.size() : 0;
    for (int i = 0; i < record.boneCount; ++i)
    {
        const int32_t bone = record.skeletonIndices[i];
        const bool inside = bone >= 0 && (uint32_t)bone < nodes;
        // World matrices take the pose as it stands, with neither the root nor the bind pose
        // applied.
        if (record.worldMatrices)
        {
            record.output[i] = inside ? ToMatrix(node(bone)) : Matrix4x4f::Identity();
            continue;
        }
        // Needed although node() already gives identity here: going on would still apply the
        // inverse root and the bind pose to it.
        if (!inside)
        {
            record.output[i].SetIdentity();
            continue;
        }
        // With unrotated, unscaled nodes, a root at x = 2 and a bone at x = 5 give 3; a bind pose
        // of x = -3 then brings the result to 0.
        kinetra::affineX relative = kinetra::AffineInvMul(root, node(bone));
        // Bones beyond the bind poses keep the root-relative matrix: with three bones and two bind
        // poses, bone 2 goes without.
        if (bindPoses != nullptr && (size_t)i < bindPoseCount)
            relative = kinetra::AffineMul(relative, FromMatrix(bindPoses[i]));
        record.output[i] = ToMatrix(relative);
    }
    // Comes after the loop because the pose read there may rest on this buffer.
    animator->FreeTemporaryPose(temporary);
}

// The first match in component order wins; null when there is none.
Object* FindAnimatorOf(Kemra::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kemra::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetClassID() == Animator::kClassID)
            return &component;
    }
    return nullptr;
}

void InstallAnimatorModuleHooks()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static AnimatorModuleHooks module;
    module.getSkeletonBoneIndices = &MapBonesToAvatarSkeleton;
    module.getAnimatorPoseData = &AnimatorPoseData;
    SetAnimatorModuleHooks(&module);
    // Starts from the current table so that entries set elsewhere are kept.
    SkinnedMeshRendererHooks skinning = GetSkinnedMeshRendererHooks();
    skinning.findAnimator = &FindAnimatorOf;
    skinning.mapBoneHashes = &MapBonesToAvatarSkeleton;
    skinning.computeSkinningMatrices = &ComputeSkinMatrices;
    skinning.getAnimatorFence = &GetAnimatorJobFence;
    SetSkinnedMeshRendererHooks(&skinning);
}

void RemoveAnimatorModuleHooks()
{
    SetAnimatorModuleHooks(nullptr);
    // Clears just the four entries installed above and writes the others back as they were.
    SkinnedMeshRendererHooks skinning = GetSkinnedMeshRendererHooks();
    skinning.findAnimator = nullptr;
    skinning.mapBoneHashes = nullptr;
    skinning.computeSkinningMatrices = nullptr;
    skinning.getAnimatorFence = nullptr;
    SetSkinnedMeshRendererHooks(&skinning);
}
