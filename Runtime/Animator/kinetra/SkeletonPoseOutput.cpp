/*
 * Ends a humanoid evaluation on pose buffers the caller owns. The IK stage places the human root,
 * refreshes the global transforms when it needs them, runs the solver, then saves the foot goals
 * and zeroes the weights. The retarget reads the resulting local pose, twists a copy of it and
 * writes that over the avatar's bind pose. Both stages use the human global pose buffer: the first
 * keeps globals in it, the second overwrites it with its local working copy, so the IK stage has
 * to run first.
 */
#include "Runtime/Animator/kinetra/SkeletonPoseOutput.h"

#include <algorithm>

#include "Runtime/Animator/kinetra/ChainRotation.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanIK.h"

namespace kinetra
{
namespace
{
using namespace HumanNames;

// The factor is a pointer to member, so one constant table serves every Human.
struct TwistPair
{
    int m_Bone;
    int m_Child;
    float Human::*m_Factor;
};

// Rows run in this order on the same pose. In each limb the lower pair comes first, so the upper
// pair starts from what the lower one left.
constexpr TwistPair kTwistPairs[] = {
    {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist},
    {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
    {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist},
    {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
    {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist},
    {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
    {kRightLowerLeg, kRightFoot, &Human::m_LegTwist},
    {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
};

// A hint weight alone is enough to ask for the solver; zero and negative weights are not.
bool NeedsIK(const HumanPose& pose)
{
    const float4& look = pose.m_LookAtWeight;
    bool needed = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    return needed;
}

// Goal transforms and hint positions stay in the pose; only the weights go, so the same request is
// not solved again.
void ClearIKWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    pose.m_LookAtWeight = float4{0, 0, 0, 0};
}

// The human pose copy with its limbs twisted.
const Human* PrepareRetargetPose(const AvatarConstant& avatar, AvatarOutput& output)
{
    const Human* human = avatar.GetHuman();
    if (human == nullptr || output.m_HumanSkeletonLocalPose == nullptr || output.m_HumanSkeletonGlobalPose == nullptr ||
        output.m_HumanSkeletonScratchPose == nullptr)
        return nullptr;
    // The twists go into this copy so that the local pose keeps its untwisted rotations. Any
    // globals the IK stage left in the buffer are lost here.
    SkeletonPose& copy = *output.m_HumanSkeletonGlobalPose;
    CopySkeletonPose(*output.m_HumanSkeletonLocalPose, copy);
    ApplyLimbTwists(*human, copy, *output.m_HumanSkeletonScratchPose);
    return human;
}

// The operations of the two outputs under one name, so one retarget serves
// both.
void ToBindPose(const SkeletonPose& bind, SkeletonPose& body) { CopySkeletonPose(bind, body); }
void ToBindPose(const SkeletonPose& bind, SkeletonPoseAffine& body) { SkeletonPoseToMatrices(bind, body); }
void Assign(xform& destination, const xform& source) { destination = source; }
void Assign(affineX& destination, const xform& source) { destination = XformToAffine(source); }
xform AsXform(const xform& value) { return value; }
xform AsXform(const affineX& value) { return AffineToXform(value); }
void ToGlobalChain(const Skeleton& skeleton, SkeletonPose& pose, int32_t node, int32_t stop) { SkeletonPoseToGlobalChain(skeleton, pose, pose, node, stop); }
void ToGlobalChain(const Skeleton& skeleton, SkeletonPoseAffine& pose, int32_t node, int32_t stop)
{
    SkeletonMatricesToGlobalChain(skeleton, pose, pose, node, stop);
}
void ToLocalChain(const Skeleton& skeleton, SkeletonPose& pose, int32_t node, int32_t stop) { SkeletonPoseToLocalChain(skeleton, pose, pose, node, stop); }
void ToLocalChain(const Skeleton& skeleton, SkeletonPoseAffine& pose, int32_t node, int32_t stop)
{
    SkeletonMatricesToLocalChain(skeleton, pose, pose, node, stop);
}

// Human node 1 keeps its placement although the avatar's chain above the
// human root differs from the human skeleton's: node 1 is made global, the
// avatar root's node global along its chain, and both local again.
template<class BodyPose>
void RetargetInto(const AvatarConstant& avatar, const Skeleton& humanSkeleton, SkeletonPose& copy, const xform& avatarX, BodyPose& body)
{
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton.Get();
    const int32_t* map = avatar.m_HumanSkeletonIndexArray.Get();
    // The smaller count keeps both map[i] and copy[i] in range.
    const uint32_t count = std::min(avatar.m_HumanSkeletonIndexCount, copy.m_Count);
    // The whole bind pose goes in first, because the loop at the end touches mapped nodes only.
    ToBindPose(*avatar.m_AvatarSkeletonPose.Get(), body);
    Assign(body[0], avatarX);
    const int32_t root = count == 0 ? -1 : map[0];
    if (root >= 0)
    {
        const bool hasNodeOne = humanSkeleton.m_NodeCount > 1;
        // Node 1 can only have node 0 as its parent, so stopping at 1 combines it with copy[0] as
        // it stands. This must happen before copy[0] is replaced below.
        if (hasNodeOne)
            SkeletonPoseToGlobalChain(humanSkeleton, copy, copy, 1, 1);
        ToGlobalChain(skeleton, body, root, 0);
        // copy[0] now holds the avatar root's global value, so node 1 is made local against the
        // avatar's chain. With translations only, node 1 at global height 1.0 over an avatar root
        // at 0.2 gets the local height 0.8.
        copy[0] = AsXform(body[root]);
        ToLocalChain(skeleton, body, root, 0);
        if (hasNodeOne)
            SkeletonPoseToLocalChain(humanSkeleton, copy, copy, 1, 1);
        // By now body[root] is local again. Without this second read the loop below would write a
        // global value into a local slot.
        copy[0] = AsXform(body[root]);
    }
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] >= 0 && (uint32_t)map[i] < body.m_Count)
            Assign(body[map[i]], copy[i]);
}
}

void ApplyLimbTwists(const Human& human, SkeletonPose& pose, SkeletonPose& scratch)
{
    for (const TwistPair& pair : kTwistPairs)
    {
        // A limb that lacks either bone is left as posed.
        if (!human.HasBone(pair.m_Bone) || !human.HasBone(pair.m_Child))
            continue;
        const float factor = human.*pair.m_Factor;
        ScaleBoneTwist(human, pose, scratch, pair.m_Bone, pair.m_Child, float4{factor, factor, factor, factor});
    }
}

void SolveHumanIKStage(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory, AvatarOutput& output,
    bool hintFlag)
{
    const Human* human = avatar.GetHuman();
    if (human == nullptr || workspace.m_HumanPoseB == nullptr || output.m_HumanSkeletonLocalPose == nullptr ||
        output.m_HumanSkeletonGlobalPose == nullptr || output.m_HumanSkeletonScratchPose == nullptr)
        return;
    HumanPose& pose = *workspace.m_HumanPoseB;
    SkeletonPose& local = *output.m_HumanSkeletonLocalPose;
    SkeletonPose& global = *output.m_HumanSkeletonGlobalPose;
    const bool needed = NeedsIK(pose);
    // The root has to be set before the globals are computed, since every other node inherits it.
    local[0] = pose.m_RootX;
    if (needed || hintFlag)
    {
        // Hints and solver both read globals. When neither is wanted this pass is skipped and the
        // buffer keeps its old contents.
        SkeletonPoseToGlobal(*human->m_Skeleton.Get(), local, global);
        // Hints are written before the solve, so the solver sees the new ones.
        if (hintFlag)
            for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
                pose.m_GoalArray[goal].m_HintT = ComputeGoalHint(*human, global, goal);
        if (needed)
            SolveHumanIK(*human, pose, local, global, *output.m_HumanSkeletonScratchPose);
    }
    // The foot goals are remembered even when nothing was solved.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearIKWeights(pose);
}

void RetargetToAvatarSkeleton(const AvatarConstant& avatar, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output)
{
    const Human* human = PrepareRetargetPose(avatar, output);
    if (human == nullptr)
        return;
    const Skeleton& humanSkeleton = *human->m_Skeleton.Get();
    SkeletonPose& copy = *output.m_HumanSkeletonGlobalPose;
    // The xform pose wins when the workspace has both kinds; with neither, nothing is written.
    if (workspace.m_BodySkeletonPose != nullptr)
        RetargetInto(avatar, humanSkeleton, copy, memory.m_AvatarX, *workspace.m_BodySkeletonPose);
    else if (workspace.m_BodySkeletonPoseAffine != nullptr)
        RetargetInto(avatar, humanSkeleton, copy, memory.m_AvatarX, *workspace.m_BodySkeletonPoseAffine);
}

xform AffineToXform(const affineX& matrix)
{
    const float4& a = matrix.m_Col[0];
    const float4& b = matrix.m_Col[1];
    const float4& c = matrix.m_Col[2];
    const float4 orthogonal = b - a * Dot3(a, b);
    const float la = Length3(a), ly = Length3(orthogonal);
    float4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0};
    // Below the threshold the unit x and y axes stay, which avoids a division by almost zero. The
    // scale is then simply a.x, b.y and c.z.
    if (la > 0.000001f && ly > 0.000001f)
    {
        x = a * (1.0f / la);
        y = orthogonal * (1.0f / ly);
    }
    // The cross product keeps the frame right-handed, so a mirrored matrix shows up as a negative
    // z scale: columns (2,0,0), (0,3,0), (0,0,-4) give the identity rotation and the scale (2, 3,
    // -4).
    const float4 z = Cross(x, y);
    xform result;
    result.q = QuatFromMatrixColumns(x, y, z);
    result.s = float4{Dot3(x, a), Dot3(y, b), Dot3(z, c), 1.0f};
    result.t = matrix.m_Col[3];
    return result;
}
}
