/*
 * Checks a stored human description against its own skeleton before its bone indices are used.
 * ValidateHuman validates the skeleton first, then the default pose, the body bone indices and the
 * required bones, and finally the hands whose flags are set. The node count of the skeleton is the
 * bound for every bone and finger index. The first failure stops the checks and leaves its text in
 * `reason` if the caller gave one.
 */
#include "Runtime/Animator/kinetra/Human.h"

namespace kinetra
{
namespace
{
// The bones the mass centre, body frame and limb passes cannot do without.
constexpr int kRequiredBones[] = {
    HumanNames::kHips, HumanNames::kSpine, HumanNames::kHead,
    HumanNames::kLeftUpperLeg, HumanNames::kLeftLowerLeg, HumanNames::kLeftFoot,
    HumanNames::kRightUpperLeg, HumanNames::kRightLowerLeg, HumanNames::kRightFoot,
    HumanNames::kLeftUpperArm, HumanNames::kLeftLowerArm, HumanNames::kLeftHand,
    HumanNames::kRightUpperArm, HumanNames::kRightLowerArm, HumanNames::kRightHand,
};

bool Fail(const char** reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

// -1 passes as the mark for a bone with no node; other negative values fail. With 20 nodes, -1 and
// 0 to 19 fit. The sign is tested before the cast to unsigned.
bool IndexFits(int32_t index, uint32_t count)
{
    return index == -1 || (index >= 0 && (uint32_t)index < count);
}

bool ValidateHandOf(const OffsetPtr<HandConstant>& hand, bool present, uint32_t nodeCount, const char** reason)
{
    // The flag decides: without it the hand is not looked at, even if one is stored.
    if (!present)
        return true;
    if (hand.IsNull())
        return Fail(reason, "human hand flag without its hand");
    return ValidateHand(*hand.Get(), nodeCount, reason);
}
}

bool ValidateHand(const HandConstant& hand, uint32_t nodeCount, const char** reason)
{
    for (int32_t index : hand.m_HandBoneIndex)
        if (!IndexFits(index, nodeCount))
            return Fail(reason, "human finger node out of range");
    return true;
}

bool ValidateHuman(const Human& human, const char** reason)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    // A human without a skeleton, or with an empty one, is accepted at once. A true result
    // therefore does not promise that bones, pose or hands exist.
    if (skeleton == nullptr || skeleton->m_NodeCount == 0)
        return true;
    if (!ValidateSkeleton(*skeleton, reason))
        return false;
    // A pose with a count of zero may lack its array, but one that claims entries must have it.
    if (human.m_SkeletonPose.IsNull() || (human.m_SkeletonPose.Get()->m_Count > 0 && human.m_SkeletonPose.Get()->m_X.IsNull()))
        return Fail(reason, "human default pose missing");
    for (int bone = 0; bone < Human::kBoneCount; ++bone)
        if (!IndexFits(human.m_HumanBoneIndex[bone], skeleton->m_NodeCount))
            return Fail(reason, "human bone node out of range");
    // The range loop lets -1 through for any bone, so the bones that must be present are asked for
    // separately.
    for (int bone : kRequiredBones)
        if (!human.HasBone(bone))
            return Fail(reason, "human lacks a required bone");
    // The left hand is checked first; if it fails, the right one is skipped and `reason` keeps the
    // left hand's fault.
    return ValidateHandOf(human.m_LeftHand, human.m_HasLeftHand, skeleton->m_NodeCount, reason) &&
        ValidateHandOf(human.m_RightHand, human.m_HasRightHand, skeleton->m_NodeCount, reason);
}
}
