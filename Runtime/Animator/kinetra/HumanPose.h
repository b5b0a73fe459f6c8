#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/Xform.h"

namespace kinetra
{
// An IK goal: where a foot or hand should be, how much the solver follows it,
// and the knee or elbow hint.
struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

// A hand: its grab placement and the 20 finger muscle values (finger * 4 +
// motion).
struct HandPose
{
    static constexpr int kDoFCount = 20;
    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

// The muscle-space pose of a humanoid: body root, look-at, the four goals
// (left foot, right foot, left hand, right hand), the hands, 52 body muscles
// and seven translation values. Stored form and size (1072 bytes) are fixed.
struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;
    xform m_RootX;
    float4 m_LookAtPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    float4 m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    float4 m_TDoFArray[kTDoFCount] = {};

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        TransferStaticArray(m_TDoFArray, "m_TDoFArray", transfer);
    }
};
static_assert(sizeof(HumanPose) == 1072, "the stored humanoid pose record");
static_assert(alignof(HumanPose) == 16, "float4 lanes");

// Which parts of a humanoid pose a masked copy takes: 66 bits in three words.
struct HumanPoseMask
{
    uint32_t m_Words[3] = {};

    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Words[0], "word0");
        transfer.Transfer(m_Words[1], "word1");
        transfer.Transfer(m_Words[2], "word2");
    }
};

// Every placement identity; weights, hints, look-at, hands, muscles and
// translation values 0.
void ResetHumanPose(HumanPose& pose);
// Grab placement identity, finger values and the grab controls 0.
void ResetHandPose(HandPose& hand);
// The 20 finger values.
void CopyHandMuscles(HandPose& destination, const HandPose& source);
// With `musclesOnly` false also the root and the four goal placements (never
// weights, hints, look-at or grab values); always the body muscles, the
// finger values and the translation values.
void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly);
void SetFullHumanPoseMask(HumanPoseMask& mask);
}
