/*
 * Resets and copies humanoid pose records field by field. The whole-pose functions hand the finger
 * values to the hand functions, so a copy leaves the destination's grab placement and hand
 * controls as they were. All functions write into records owned by the caller and allocate
 * nothing.
 */
#include "Runtime/Animator/kinetra/HumanPose.h"

#include <algorithm>

namespace kinetra
{
void ResetHandPose(HandPose& hand)
{
    hand.m_GrabX = xform();
    std::fill(hand.m_DoFArray, hand.m_DoFArray + HandPose::kDoFCount, 0.0f);
    hand.m_Override = hand.m_CloseOpen = hand.m_InOut = hand.m_Grab = 0.0f;
}

void ResetHumanPose(HumanPose& pose)
{
    pose.m_RootX = xform();
    pose.m_LookAtPosition = {0, 0, 0, 0};
    pose.m_LookAtWeight = {0, 0, 0, 0};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = xform();
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        goal.m_HintT = {0, 0, 0, 0};
    }
    ResetHandPose(pose.m_LeftHandPose);
    ResetHandPose(pose.m_RightHandPose);
    std::fill(pose.m_DoFArray, pose.m_DoFArray + HumanPose::kDoFCount, 0.0f);
    std::fill(pose.m_TDoFArray, pose.m_TDoFArray + HumanPose::kTDoFCount, float4{0, 0, 0, 0});
}

void CopyHandMuscles(HandPose& destination, const HandPose& source)
{
    std::copy(source.m_DoFArray, source.m_DoFArray + HandPose::kDoFCount, destination.m_DoFArray);
}

void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        // Only the placement is assigned, not the whole HumanGoal, because that would also
        // overwrite the destination's weights and hint.
        for (int g = 0; g < HumanPose::kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    // From here on the copy runs in both modes.
    std::copy(source.m_DoFArray, source.m_DoFArray + HumanPose::kDoFCount, destination.m_DoFArray);
    CopyHandMuscles(destination.m_LeftHandPose, source.m_LeftHandPose);
    CopyHandMuscles(destination.m_RightHandPose, source.m_RightHandPose);
    std::copy(source.m_TDoFArray, source.m_TDoFArray + HumanPose::kTDoFCount, destination.m_TDoFArray);
}

void SetFullHumanPoseMask(HumanPoseMask& mask)
{
    mask.m_Words[0] = 0xffffffffu;
    mask.m_Words[1] = 0xffffffffu;
    // The mask has 66 bits: 32 + 32 in the first two words, which leaves the lowest two bits of
    // the third.
    mask.m_Words[2] = 3u;
}
}
