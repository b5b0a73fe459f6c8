#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Runtime/Animator/kinetra/Xform.h"

class BlobBuilder;

// A character as the animation runtime sees it (AvatarConstant: its skeleton,
// bind pose, optional humanoid and root-motion bone, and the index maps
// between them), and the per-Animator records of its evaluation: memory kept
// between frames, the frame's inputs, scratch space and outputs.
// The constant does not own the skeletons, poses or human it points at; the
// run-time records own what their create operation allocated.
// Thread safety: a constant is read-only and may be shared by several
// animators' jobs; the run-time records belong to one animator.
namespace kinetra
{
struct ValueArrayMask;

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    // The human when it has a skeleton with nodes, else null: the humanoid
    // passes skip every other avatar.
    const Human* GetHuman() const;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(AvatarConstant) == 112, "stored avatar record");
static_assert(offsetof(AvatarConstant, m_Human) == 20, "stored avatar record");
static_assert(offsetof(AvatarConstant, m_RootMotionBoneIndex) == 40, "stored avatar record");
static_assert(offsetof(AvatarConstant, m_RootMotionBoneX) == 48, "stored avatar record");
static_assert(offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray) == 108, "stored avatar record");

// The root-motion record of one evaluation.
struct MotionOutput
{
    float m_DeltaTime = 0.0f;
    float4 m_Velocity = {0, 0, 0, 0};
    float4 m_AngularVelocity = {0, 0, 0, 0};
    xform m_PrevMotionX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_PrevRootX;
    xform m_PrevLeftFootX;
    xform m_PrevRightFootX;
    xform m_TargetX;
    float m_GravityWeight = 0.0f;
    float m_RootPlanarWeight = 0.0f;
    float m_LeftFootSpeed = 0.0f;
    float m_LeftFootAngularSpeed = 0.0f;
    float m_RightFootSpeed = 0.0f;
    float m_RightFootAngularSpeed = 0.0f;
};

struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot = {0, 0, 0, 0};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_PivotCorrectionWeight = 1.0f;
    // Limits how fast a stabilised foot may move.
    bool m_FootMotionLimit = false;
    bool m_AnimatorFlag1 = false;
    bool m_AnimatorFlag2 = false;
    // Pins the feet to where they were last frame.
    bool m_StabilizeFeet = false;
};

struct AvatarWorkspace
{
    ValueArray* m_ValueArray = nullptr;
    ValueArrayMask* m_ValueArrayMask = nullptr;
    SkeletonPose* m_BodySkeletonPose = nullptr;
    SkeletonPoseAffine* m_BodySkeletonPoseAffine = nullptr;
    MotionOutput* m_MotionRecord = nullptr;
    // A keeps the pose that places the body, B the pose evaluated this frame.
    HumanPose* m_HumanPoseA = nullptr;
    HumanPose* m_HumanPoseB = nullptr;
};

struct alignas(16) AvatarOutput
{
    // Local, global and scratch poses of the human skeleton.
    SkeletonPose* m_HumanSkeletonLocalPose = nullptr;
    SkeletonPose* m_HumanSkeletonGlobalPose = nullptr;
    SkeletonPose* m_HumanSkeletonScratchPose = nullptr;
    // The avatar's placement for the frame being evaluated.
    xform m_FrameX;
    uint16_t m_Flags = 0;
    uint8_t m_FlagByte = 0;
};

// Null when the allocator refuses or an offset cannot reach its target. The
// records handed in are borrowed and must outlive the constant; null ones are
// stored as null.
AvatarConstant* CreateAvatarConstant(const Skeleton* avatarSkeleton, const SkeletonPose* bindPose, const SkeletonPose* defaultPose,
    const Human* human, const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
    memory::Allocator& allocator);
// Frees the index arrays and the record, not the records it points at.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

// True when every walk of the constant stays inside its arrays: valid
// skeletons, a valid human, index maps of their skeletons' sizes naming nodes
// that exist, a root-motion bone of the avatar skeleton. `reason` (when
// given) says what failed; readers refuse a constant that fails.
bool ValidateAvatarConstant(const AvatarConstant& constant, const char** reason = nullptr);

AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarInput* CreateAvatarInput(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
// The three human poses only for a human with nodes on an avatar skeleton.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
// Pose kind 1 keeps an xform body pose (humans), any other kind an affine
// one; the motion record exists for a human, a root-motion bone or a
// root-motion flag of 1, and the two human poses for a human.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, int32_t poseKind, int32_t rootMotionFlag, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);

// Zero delta time, velocities and weights, identity placements; the previous
// motion placement and the foot speeds keep their values.
void ResetMotionOutput(MotionOutput& motion);

// Flattens the memory into the blob: the three placements and the pivot at
// 16-byte alignment, the weight as 32 bits, the two flags as bytes.
void BlobWriteAvatarMemory(BlobBuilder& builder, const AvatarMemory& memory);
// The memory written as one block (16-byte aligned, from `allocator`);
// `size`, when given, receives the block's bytes. Null when refused.
AvatarMemory* FlattenAvatarMemory(const AvatarMemory& memory, memory::Allocator& allocator, size_t* size = nullptr);

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
    transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    transfer.Transfer(m_DefaultPose, "m_DefaultPose");
    TransferOffsetArray(m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray", transfer);
    transfer.Transfer(m_Human, "m_Human");
    TransferOffsetArray(m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray", transfer);
    TransferOffsetArray(m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray", transfer);
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferOffsetArray(m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray", transfer);
}
}
