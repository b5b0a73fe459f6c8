/*
 * Builds, checks, resets and frees the records an avatar is evaluated with: the constant data, and
 * the memory, input, output and workspace that go with it. The constant links skeletons, poses and
 * a human made elsewhere, and owns only the index maps computed here between their nodes. The
 * output and workspace creators read the constant to decide which poses to allocate. Creators
 * return null on a failed allocation after giving back what they had made, and each record must be
 * destroyed with the allocator that made it. The last functions copy an avatar memory into one
 * contiguous block through a blob.
 */
#include "Runtime/Animator/kinetra/Avatar.h"

#include <cstring>
#include <new>

#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"

namespace kinetra
{
namespace
{
// A zeroed index array of `count` entries behind `pointer`; false when the
// allocator refuses or the offset cannot reach it.
bool AllocateIndexArray(OffsetPtr<int32_t>& pointer, uint32_t& storedCount, uint32_t count, memory::Allocator& allocator)
{
    // Cleared first, so that every failure below leaves a count of 0 and never a count without an
    // array behind it.
    storedCount = 0;
    if (count == 0)
        return true;
    int32_t* entries = static_cast<int32_t*>(allocator.Allocate(count * sizeof(int32_t), 4));
    if (entries == nullptr)
        return false;
    // An array out of the offset's reach is never linked, so DestroyAvatarConstant could not find
    // it; it has to be given back here.
    if (!pointer.Set(entries))
    {
        allocator.Deallocate(entries);
        return false;
    }
    std::memset(entries, 0, count * sizeof(int32_t));
    storedCount = count;
    return true;
}

// A missing skeleton counts as 0 nodes, which lets the map checks compare counts without testing
// for null first.
uint32_t NodeCount(const Skeleton* skeleton)
{
    return skeleton == nullptr ? 0 : skeleton->m_NodeCount;
}

// Always false, so that a check can return it directly; `reason` may be null when the caller wants
// only the verdict.
bool Fail(const char** reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

// `count` entries, each -1 or below `limit`; a count needs its array.
bool IndicesInRange(const OffsetPtr<int32_t>& pointer, uint32_t count, uint32_t limit)
{
    if (count == 0)
        return true;
    const int32_t* entries = pointer.Get();
    if (entries == nullptr)
        return false;
    // The sign is tested before the cast: -1 as unsigned would be 4294967295 and fail any limit.
    // With a limit of 3, the entries -1, 0 and 2 pass, while -2 and 3 are refused.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || (entries[i] >= 0 && (uint32_t)entries[i] >= limit))
            return false;
    return true;
}

// Without a human both maps must be empty. With one, the forward map has an entry per human node
// naming an avatar node, and the reverse map an entry per avatar node naming a human node. For 20
// human and 50 avatar nodes that is 20 entries below 50 and 50 entries below 20.
bool ValidateHumanMaps(const AvatarConstant& constant, const char** reason)
{
    const Human* human = constant.m_Human.Get();
    if (human == nullptr)
        return constant.m_HumanSkeletonIndexCount == 0 && constant.m_HumanSkeletonReverseIndexCount == 0
            ? true
            : Fail(reason, "human index maps without a human");
    const uint32_t avatarNodes = NodeCount(constant.m_AvatarSkeleton.Get());
    const uint32_t humanNodes = NodeCount(human->m_Skeleton.Get());
    if (constant.m_HumanSkeletonIndexCount != humanNodes ||
        !IndicesInRange(constant.m_HumanSkeletonIndexArray, constant.m_HumanSkeletonIndexCount, avatarNodes))
        return Fail(reason, "human index map does not fit the skeletons");
    if (constant.m_HumanSkeletonReverseIndexCount != avatarNodes ||
        !IndicesInRange(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount, humanNodes))
        return Fail(reason, "human reverse index map does not fit the skeletons");
    return true;
}

bool ValidateRootMotion(const AvatarConstant& constant, const char** reason)
{
    const uint32_t avatarNodes = NodeCount(constant.m_AvatarSkeleton.Get());
    // -1 means no root-motion bone; any other index must name a node of the avatar skeleton, so
    // with no skeleton only -1 passes.
    if (constant.m_RootMotionBoneIndex < -1 ||
        (constant.m_RootMotionBoneIndex >= 0 && (uint32_t)constant.m_RootMotionBoneIndex >= avatarNodes))
        return Fail(reason, "root-motion bone outside the avatar skeleton");
    const Skeleton* rootSkeleton = constant.m_RootMotionSkeleton.Get();
    if (rootSkeleton != nullptr && !ValidateSkeleton(*rootSkeleton, reason))
        return false;
    // The map is built only for a root-motion bone without a human; an empty
    // one is always acceptable.
    if (constant.m_RootMotionSkeletonIndexCount != 0 &&
        (constant.m_RootMotionSkeletonIndexCount != NodeCount(rootSkeleton) ||
            !IndicesInRange(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount, avatarNodes)))
        return Fail(reason, "root-motion index map does not fit the skeletons");
    return true;
}
}

// A human whose skeleton is missing or has no nodes is reported as no human, so a caller that gets
// a non-null result may follow its skeleton without further tests.
const Human* AvatarConstant::GetHuman() const
{
    const Human* human = m_Human.Get();
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton.Get()->m_NodeCount == 0)
        return nullptr;
    return human;
}

// The skeletons, poses and human are linked, not copied: they must outlive the constant and lie
// within reach of its offsets, or creation fails. The const_casts are there only because the links
// are to non-const types.
AvatarConstant* CreateAvatarConstant(const Skeleton* avatarSkeleton, const SkeletonPose* bindPose, const SkeletonPose* defaultPose,
    const Human* human, const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
    memory::Allocator& allocator)
{
    AvatarConstant* constant = NewRecord<AvatarConstant>(allocator, 16);
    if (constant == nullptr)
        return nullptr;
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    bool linked = constant->m_AvatarSkeleton.Set(const_cast<Skeleton*>(avatarSkeleton)) &&
        constant->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(bindPose)) &&
        constant->m_DefaultPose.Set(const_cast<SkeletonPose*>(defaultPose)) &&
        constant->m_Human.Set(const_cast<Human*>(human)) &&
        constant->m_RootMotionSkeleton.Set(const_cast<Skeleton*>(rootMotionSkeleton));
    const Skeleton* humanSkeleton = human == nullptr ? nullptr : human->m_Skeleton.Get();
    if (linked && human != nullptr)
    {
        // Stands in for a missing avatar skeleton, so that the maps below can be built against a
        // reference in either case.
        const Skeleton empty;
        const Skeleton& target = avatarSkeleton != nullptr ? *avatarSkeleton : empty;
        linked = AllocateIndexArray(constant->m_HumanSkeletonIndexArray, constant->m_HumanSkeletonIndexCount, NodeCount(humanSkeleton), allocator) &&
            AllocateIndexArray(constant->m_HumanSkeletonReverseIndexArray, constant->m_HumanSkeletonReverseIndexCount, target.m_NodeCount, allocator);
        // The forward map has to be filled before the reverse one, which is derived from its
        // entries.
        if (linked && humanSkeleton != nullptr)
            BuildSkeletonIndexMap(constant->m_HumanSkeletonIndexArray.Get(), *humanSkeleton, target);
        // Every avatar node gets an entry, -1 where no human node maps to it.
        if (linked && target.m_NodeCount > 0)
            BuildReverseIndexMap(constant->m_HumanSkeletonReverseIndexArray.Get(), constant->m_HumanSkeletonIndexArray.Get(),
                constant->m_HumanSkeletonIndexCount, target);
    }
    else if (linked && rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        // Reached only without a human. This map has one entry per node of the root-motion
        // skeleton, each looked up in the avatar skeleton.
        const Skeleton empty;
        linked = AllocateIndexArray(constant->m_RootMotionSkeletonIndexArray, constant->m_RootMotionSkeletonIndexCount,
            rootMotionSkeleton->m_NodeCount, allocator);
        if (linked)
            BuildSkeletonIndexMap(constant->m_RootMotionSkeletonIndexArray.Get(), *rootMotionSkeleton,
                avatarSkeleton != nullptr ? *avatarSkeleton : empty);
    }
    // Whichever step failed, the destroy call releases the index arrays linked so far together
    // with the record; the caller keeps the skeletons, poses and human it passed in.
    if (!linked)
    {
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

// Frees the three index arrays and the record, not the linked skeletons, poses or human. The
// arrays go first because their offsets are stored in the record.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeRecord(constant->m_HumanSkeletonIndexArray.Get(), allocator);
    FreeRecord(constant->m_HumanSkeletonReverseIndexArray.Get(), allocator);
    FreeRecord(constant->m_RootMotionSkeletonIndexArray.Get(), allocator);
    allocator.Deallocate(constant);
}

// Stops at the first failed check. The avatar skeleton and the human are validated before the
// maps, whose checks rely on the node counts of both.
bool ValidateAvatarConstant(const AvatarConstant& constant, const char** reason)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton != nullptr && !ValidateSkeleton(*skeleton, reason))
        return false;
    const SkeletonPose* bindPose = constant.m_AvatarSkeletonPose.Get();
    // A bind pose is compared only when the skeleton has nodes; it then needs one transform per
    // node and an array to hold them. A null pose is accepted.
    if (bindPose != nullptr && NodeCount(skeleton) > 0 &&
        (bindPose->m_Count != skeleton->m_NodeCount || bindPose->m_X.IsNull()))
        return Fail(reason, "avatar bind pose does not fit its skeleton");
    const Human* human = constant.m_Human.Get();
    if (human != nullptr && !ValidateHuman(*human, reason))
        return false;
    return ValidateHumanMaps(constant, reason) && ValidateRootMotion(constant, reason);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewRecord<AvatarMemory>(allocator, 16);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    FreeRecord(memory, allocator);
}

AvatarInput* CreateAvatarInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewRecord<AvatarInput>(allocator, 4);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    FreeRecord(input, allocator);
}

// Null means an allocation failed. Without a usable human or an avatar skeleton the record comes
// back with no human poses allocated, so a non-null output does not imply that it has them.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, memory::Allocator& allocator)
{
    AvatarOutput* output = NewRecord<AvatarOutput>(allocator, 16);
    const Human* human = constant.GetHuman();
    if (output == nullptr || human == nullptr || constant.m_AvatarSkeleton.IsNull())
        return output;
    // The poses are sized by the human's skeleton, not the avatar's.
    const Skeleton& skeleton = *human->m_Skeleton.Get();
    output->m_HumanSkeletonLocalPose = AllocateIdentityPose(skeleton, allocator);
    output->m_HumanSkeletonGlobalPose = AllocateIdentityPose(skeleton, allocator);
    output->m_HumanSkeletonScratchPose = AllocateIdentityPose(skeleton, allocator);
    // All three are attempted before the test, so one cleanup covers any mix of made and refused
    // poses.
    if (output->m_HumanSkeletonLocalPose == nullptr || output->m_HumanSkeletonGlobalPose == nullptr ||
        output->m_HumanSkeletonScratchPose == nullptr)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeIdentityPose(output->m_HumanSkeletonLocalPose, allocator);
    FreeIdentityPose(output->m_HumanSkeletonGlobalPose, allocator);
    FreeIdentityPose(output->m_HumanSkeletonScratchPose, allocator);
    allocator.Deallocate(output);
}

void ResetMotionOutput(MotionOutput& motion)
{
    // The previous motion and the foot speeds carry over between evaluations.
    const xform previousMotion = motion.m_PrevMotionX;
    const float speeds[4] = {motion.m_LeftFootSpeed, motion.m_LeftFootAngularSpeed, motion.m_RightFootSpeed, motion.m_RightFootAngularSpeed};
    // Assigning a fresh record resets every field, so whatever must survive has to be copied out
    // above and put back below; a newly added field is reset unless it is added to both places.
    motion = MotionOutput();
    motion.m_PrevMotionX = previousMotion;
    motion.m_LeftFootSpeed = speeds[0];
    motion.m_LeftFootAngularSpeed = speeds[1];
    motion.m_RightFootSpeed = speeds[2];
    motion.m_RightFootAngularSpeed = speeds[3];
}

// `poseKind` 1 asks for the body pose that is made only for a human; any other value asks for the
// affine one, which needs just a skeleton with nodes. Only one of the two is ever allocated here,
// and with kind 1 and no human neither is, which still counts as success.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, int32_t poseKind, int32_t rootMotionFlag, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = NewRecord<AvatarWorkspace>(allocator, alignof(AvatarWorkspace));
    if (workspace == nullptr)
        return nullptr;
    const Human* human = constant.GetHuman();
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool hasSkeleton = skeleton != nullptr && skeleton->m_NodeCount > 0;
    bool made = true;
    if (poseKind == 1)
    {
        if (human != nullptr && hasSkeleton)
            made = (workspace->m_BodySkeletonPose = AllocateIdentityPose(*skeleton, allocator)) != nullptr;
    }
    else if (hasSkeleton)
        made = (workspace->m_BodySkeletonPoseAffine = AllocateAffinePose(*skeleton, allocator)) != nullptr;
    // The motion record is needed by a human, by a root-motion bone, or when the caller sets the
    // flag to 1; the two human poses are added only for a human.
    if (made && (human != nullptr || constant.m_RootMotionBoneIndex != -1 || rootMotionFlag == 1))
    {
        made = (workspace->m_MotionRecord = NewRecord<MotionOutput>(allocator, 16)) != nullptr;
        if (made && human != nullptr)
        {
            workspace->m_HumanPoseA = NewRecord<HumanPose>(allocator, 16);
            workspace->m_HumanPoseB = NewRecord<HumanPose>(allocator, 16);
            made = workspace->m_HumanPoseA != nullptr && workspace->m_HumanPoseB != nullptr;
            if (made)
            {
                ResetHumanPose(*workspace->m_HumanPoseA);
                ResetHumanPose(*workspace->m_HumanPoseB);
            }
        }
    }
    if (!made)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Also releases the value array and its mask, which CreateAvatarWorkspace does not allocate:
// whatever is stored there later must come from the allocator passed here.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyValueArray(workspace->m_ValueArray, allocator);
    FreeRecord(workspace->m_ValueArrayMask, allocator);
    FreeIdentityPose(workspace->m_BodySkeletonPose, allocator);
    FreeAffinePose(workspace->m_BodySkeletonPoseAffine, allocator);
    FreeRecord(workspace->m_MotionRecord, allocator);
    FreeRecord(workspace->m_HumanPoseB, allocator);
    FreeRecord(workspace->m_HumanPoseA, allocator);
    allocator.Deallocate(workspace);
}

namespace
{
void BlobWriteFloat4(BlobBuilder& builder, const float4& v)
{
    builder.WriteValue(v.x);
    builder.WriteValue(v.y);
    builder.WriteValue(v.z);
    builder.WriteValue(v.w);
}

void BlobWriteXform(BlobBuilder& builder, const xform& x)
{
    BlobWriteFloat4(builder, x.t);
    BlobWriteFloat4(builder, x.q);
    BlobWriteFloat4(builder, x.s);
}
}

// Opens a block of its own when it is the outermost record or the builder asks for one; otherwise
// the fields go into the block already open. The write order must follow the layout of
// AvatarMemory, since FlattenAvatarMemory hands the bytes out as that type.
void BlobWriteAvatarMemory(BlobBuilder& builder, const AvatarMemory& memory)
{
    const bool ownBlock = builder.ShouldAllocateNext() || builder.BlockDepth() == 0;
    if (ownBlock)
        builder.Append(sizeof(AvatarMemory), &memory, 16);
    BlobWriteXform(builder, memory.m_AvatarX);
    BlobWriteXform(builder, memory.m_LeftFootX);
    BlobWriteXform(builder, memory.m_RightFootX);
    BlobWriteFloat4(builder, memory.m_Pivot);
    builder.WriteValue(memory.m_PivotWeight);
    builder.WriteValue((uint8_t)memory.m_FirstEval);
    builder.WriteValue((uint8_t)memory.m_SkeletonPoseOutputReady);
    // Popped only if it was appended above, so that an enclosing record's block stays open for its
    // remaining fields.
    if (ownBlock)
        builder.PopBlock();
}

// The result is a single block owned by the caller, to be released through the same allocator. On
// failure it is null and `size` is left untouched; `size` may be null.
AvatarMemory* FlattenAvatarMemory(const AvatarMemory& memory, memory::Allocator& allocator, size_t* size)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    builder.SetShareDuplicates(false);
    BlobWriteAvatarMemory(builder, memory);
    void* flat = allocator.Allocate(blob.size(), 16);
    if (flat == nullptr)
        return nullptr;
    // The blob is a local on temporary memory, so its bytes have to be copied out before
    // returning.
    std::memcpy(flat, blob.data(), blob.size());
    if (size != nullptr)
        *size = blob.size();
    return static_cast<AvatarMemory*>(flat);
}
}
