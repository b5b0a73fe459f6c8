#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/Xform.h"

// The humanoid description of an avatar: its human skeleton with default pose
// and joint axes, which skeleton node each of the 24 human bones is, the
// bones' masses, the hands, and the scale and proportions the humanoid
// evaluation reads. A relocatable record, read-only once built.
namespace kinetra
{
// The 15 finger nodes of a hand, finger * 3 + phalange (proximal,
// intermediate, distal); -1 when absent.
struct HandConstant
{
    static constexpr int kBoneCount = 15;
    int32_t m_HandBoneIndex[kBoneCount];

    HandConstant()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
    }

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferStaticArray(m_HandBoneIndex, "m_HandBoneIndex", transfer); }
};

struct Human
{
    static constexpr int kBoneCount = HumanNames::kBoneCount;

    // Its rotation is the reference the body rotation is measured against.
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<HandConstant> m_LeftHand;
    OffsetPtr<HandConstant> m_RightHand;
    // Carried with the avatar data; the runtime does not read them.
    uint32_t m_Reserved[4] = {};
    int32_t m_HumanBoneIndex[kBoneCount];
    float m_HumanBoneMass[kBoneCount] = {};
    int32_t m_ColliderIndex[kBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human()
    {
        for (int i = 0; i < kBoneCount; ++i)
            m_HumanBoneIndex[i] = m_ColliderIndex[i] = -1;
    }

    // The skeleton node of `bone`, -1 when the avatar lacks it.
    int32_t Node(int bone) const { return m_HumanBoneIndex[bone]; }
    bool HasBone(int bone) const { return m_HumanBoneIndex[bone] != -1; }

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// True when the human's skeleton can be walked and every bone and finger
// index is -1 or a node of it; a human with nodes must have its hips, spine,
// head and the bones of all four limbs. A human whose skeleton has no nodes
// is ignored by the runtime and passes.
bool ValidateHuman(const Human& human, const char** reason = nullptr);
bool ValidateHand(const HandConstant& hand, uint32_t nodeCount, const char** reason = nullptr);

template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_Skeleton, "m_Skeleton");
    transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
    transfer.Transfer(m_LeftHand, "m_LeftHand");
    transfer.Transfer(m_RightHand, "m_RightHand");
    TransferStaticArray(m_Reserved, "m_Reserved", transfer);
    TransferStaticArray(m_HumanBoneIndex, "m_HumanBoneIndex", transfer);
    TransferStaticArray(m_HumanBoneMass, "m_HumanBoneMass", transfer);
    TransferStaticArray(m_ColliderIndex, "m_ColliderIndex", transfer);
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    transfer.Align();
}
}
