/*
 * Builds skeletons, poses and a complete human with its avatar for the tests. HumanNodes lists the
 * nodes parents first and records where each bone and finger landed; the constructor turns that
 * list into parents, identifiers, axes and a rest pose, and fills in the human's settings.
 * MakeSkeleton and MakePose do the conversion into records and also serve tests directly, in the
 * allocator they are given. The avatar skeleton repeats the human's nodes below an extra top node,
 * so its indices are one higher than the human's.
 */
#include "TestHuman.h"

#include <cstring>
#include <new>

#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanNames.h"
#include "Runtime/Animator/kinetra/SolverMath.h"

namespace kinetra
{
namespace fixture
{
namespace
{
using namespace HumanNames;

struct NodeSpec
{
    // Index into the same list, -1 for the root. The position below is relative to this parent.
    int32_t parent;
    float4 position;
    int bone;  // -1 for the root and the finger nodes
};

// Plain, type 1, type 2 and type 3 joints in turn, each with its own frame.
SkeletonAxes AxesFor(int node, int bone)
{
    SkeletonAxes axes;
    // The node index drives the variety: node 7 gets k = 0.1, a first sign of -1 and type 3. The
    // bone matters only for the length, which is shorter for the feet.
    const float k = 0.05f * (float)(node % 5);
    axes.m_PreQ = Normalize(float4{k, 0.1f, 0.0f, 1.0f});
    axes.m_PostQ = Normalize(float4{0.0f, -k, 0.05f, 1.0f});
    axes.m_Sgn = float4{node % 2 == 0 ? 1.0f : -1.0f, 1.0f, node % 3 == 0 ? -1.0f : 1.0f, 1.0f};
    axes.m_LimitMin = float4{-0.6f, -0.4f, -0.8f, 0.0f};
    axes.m_LimitMax = float4{0.7f, 0.5f, 1.0f, 0.0f};
    axes.m_Length = bone == kLeftFoot || bone == kRightFoot ? 0.08f : 0.1f;
    axes.m_Type = node % 4;
    return axes;
}

// A plain joint whose frame turns x onto the bone towards `child`.
SkeletonAxes AxesAlong(const float4& child)
{
    SkeletonAxes axes;
    const float length = Length3(child);
    // A leaf passes a zero offset, for which the direction does not exist and 1 / length would
    // divide by zero, so it gets the identity turn and length 0. For the offset (0, -0.45, 0) the
    // length is 0.45 and the turn takes x to -y.
    const float4 turn = length > 0.0f ? ShortestArc(float4{1, 0, 0, 0}, child * (1.0f / length)) : float4{0, 0, 0, 1};
    axes.m_PreQ = axes.m_PostQ = turn;
    axes.m_LimitMin = float4{-0.6f, -0.4f, -0.8f, 0.0f};
    axes.m_LimitMax = float4{0.7f, 0.5f, 1.0f, 0.0f};
    axes.m_Length = length;
    return axes;
}

// The position of `node`'s first child, 0 for a leaf.
float4 FirstChildOffset(const std::vector<NodeSpec>& nodes, size_t node)
{
    // Starting after the node is enough because parents precede their children. Only the first
    // child counts: the hips find the left upper leg, which is added before the right one and the
    // spine.
    for (size_t i = node + 1; i < nodes.size(); ++i)
        if (nodes[i].parent == (int32_t)node)
            return nodes[i].position;
    return float4{0, 0, 0, 0};
}

void AddBone(std::vector<NodeSpec>& nodes, int32_t (&boneNodes)[Human::kBoneCount], int bone, int32_t parent, float4 position)
{
    // Read before the push, when the size is the index the new node is about to get.
    boneNodes[bone] = (int32_t)nodes.size();
    nodes.push_back({parent, position, bone});
}

void AddLeg(std::vector<NodeSpec>& nodes, int32_t (&boneNodes)[Human::kBoneCount], bool left)
{
    const float side = left ? -1.0f : 1.0f;
    AddBone(nodes, boneNodes, left ? kLeftUpperLeg : kRightUpperLeg, boneNodes[kHips], {0.1f * side, -0.05f, 0, 0});
    // The parent is the node added just before, so the calls from the upper leg to the toes must
    // keep their order with nothing added in between.
    AddBone(nodes, boneNodes, left ? kLeftLowerLeg : kRightLowerLeg, (int32_t)nodes.size() - 1, {0, -0.45f, 0, 0});
    AddBone(nodes, boneNodes, left ? kLeftFoot : kRightFoot, (int32_t)nodes.size() - 1, {0, -0.42f, 0, 0});
    AddBone(nodes, boneNodes, left ? kLeftToes : kRightToes, (int32_t)nodes.size() - 1, {0, -0.05f, 0.12f, 0});
}

void AddArm(std::vector<NodeSpec>& nodes, int32_t (&boneNodes)[Human::kBoneCount], bool left, bool withShoulder, int32_t parent)
{
    const float side = left ? -1.0f : 1.0f;
    // The upper arm ends up 0.18 above the parent either way, through the shoulder or through its
    // own offset. Sideways it lies at 0.14 with a shoulder and at 0.1 without.
    if (withShoulder)
    {
        AddBone(nodes, boneNodes, left ? kLeftShoulder : kRightShoulder, parent, {0.04f * side, 0.18f, 0, 0});
        parent = (int32_t)nodes.size() - 1;
    }
    AddBone(nodes, boneNodes, left ? kLeftUpperArm : kRightUpperArm, parent, {0.1f * side, withShoulder ? 0.0f : 0.18f, 0, 0});
    AddBone(nodes, boneNodes, left ? kLeftLowerArm : kRightLowerArm, (int32_t)nodes.size() - 1, {0.28f * side, 0, 0, 0});
    AddBone(nodes, boneNodes, left ? kLeftHand : kRightHand, (int32_t)nodes.size() - 1, {0.25f * side, 0, 0, 0});
}

void AddFingers(std::vector<NodeSpec>& nodes, HandConstant& hand, int32_t handNode, bool left)
{
    const float side = left ? -1.0f : 1.0f;
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        int32_t parent = handNode;
        for (int phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            // The first phalange fans the fingers out along z around finger 2: finger 0 sits at
            // -0.04 and finger 2 at 0. The later ones only continue outwards in x.
            const float4 position = phalange == 0 ? float4{0.06f * side, 0, 0.02f * (float)(finger - 2), 0} : float4{0.025f * side, 0, 0, 0};
            // The hand table is flat, with the phalanges of one finger next to one another. It
            // stores node indices of the human skeleton.
            hand.m_HandBoneIndex[finger * kPhalangeCount + phalange] = (int32_t)nodes.size();
            nodes.push_back({parent, position, -1});
            // Each phalange becomes the parent of the next, and the next finger starts again from
            // the hand.
            parent = (int32_t)nodes.size() - 1;
        }
    }
}

std::vector<NodeSpec> HumanNodes(const TestHumanOptions& options, int32_t (&boneNodes)[Human::kBoneCount], HandConstant& leftHand,
    HandConstant& rightHand)
{
    // Bones that the options leave out keep this -1, which is how they are told apart from real
    // nodes.
    for (int32_t& node : boneNodes)
        node = -1;
    std::vector<NodeSpec> nodes;
    nodes.push_back({-1, {0, 0, 0, 0}, -1});
    AddBone(nodes, boneNodes, kHips, 0, {0, 1.0f, 0, 0});
    AddLeg(nodes, boneNodes, true);
    AddLeg(nodes, boneNodes, false);
    AddBone(nodes, boneNodes, kSpine, boneNodes[kHips], {0, 0.1f, 0, 0});
    // The topmost torso node so far: arms and neck attach to the chest if there is one, otherwise
    // to the spine.
    int32_t upper = boneNodes[kSpine];
    if (options.withChest)
    {
        AddBone(nodes, boneNodes, kChest, upper, {0, 0.15f, 0, 0});
        upper = boneNodes[kChest];
    }
    int32_t headParent = upper;
    if (options.withNeck)
    {
        AddBone(nodes, boneNodes, kNeck, upper, {0, 0.25f, 0, 0});
        headParent = boneNodes[kNeck];
    }
    // The head is 0.35 above the torso node in both cases: 0.25 + 0.1 through the neck, or 0.35
    // directly.
    AddBone(nodes, boneNodes, kHead, headParent, {0, options.withNeck ? 0.1f : 0.35f, 0, 0});
    if (options.withLeftEye)
        AddBone(nodes, boneNodes, kLeftEye, boneNodes[kHead], {-0.03f, 0.06f, 0.08f, 0});
    AddBone(nodes, boneNodes, kRightEye, boneNodes[kHead], {0.03f, 0.06f, 0.08f, 0});
    AddBone(nodes, boneNodes, kJaw, boneNodes[kHead], {0, -0.02f, 0.05f, 0});
    AddArm(nodes, boneNodes, true, options.withLeftShoulder, upper);
    // The right shoulder is always there. Only the left one is optional, so a human can have
    // unequal sides.
    AddArm(nodes, boneNodes, false, true, upper);
    AddFingers(nodes, leftHand, boneNodes[kLeftHand], true);
    AddFingers(nodes, rightHand, boneNodes[kRightHand], false);
    return nodes;
}
}

Skeleton* MakeSkeleton(memory::Allocator& allocator, const std::vector<int32_t>& parents, const std::vector<uint32_t>& ids,
    const std::vector<int32_t>& axesIndices, const std::vector<SkeletonAxes>& axes)
{
    // Nothing is validated, which lets tests build broken hierarchies on purpose. The identifiers
    // must be at least as many as the parents, and the axes indices likewise unless they are
    // empty, in which case no node has axes.
    Skeleton* skeleton = NewRecord<Skeleton>(allocator);
    const size_t count = parents.size();
    SkeletonNode* nodes = NewArray<SkeletonNode>(allocator, count);
    uint32_t* identifiers = NewArray<uint32_t>(allocator, count);
    for (size_t i = 0; i < count; ++i)
    {
        nodes[i].m_ParentID = parents[i];
        nodes[i].m_AxesID = axesIndices.empty() ? -1 : axesIndices[i];
        identifiers[i] = ids[i];
    }
    SkeletonAxes* axesArray = NewArray<SkeletonAxes>(allocator, axes.size());
    for (size_t i = 0; i < axes.size(); ++i)
        axesArray[i] = axes[i];
    skeleton->m_NodeCount = (uint32_t)count;
    skeleton->m_NodeArray.Set(nodes);
    skeleton->m_IDArray.Set(identifiers);
    skeleton->m_AxesCount = (uint32_t)axes.size();
    skeleton->m_AxesArray.Set(axesArray);
    return skeleton;
}

SkeletonPose* MakePose(memory::Allocator& allocator, uint32_t count, const xform& value)
{
    SkeletonPose* pose = NewRecord<SkeletonPose>(allocator);
    xform* elements = NewArray<xform>(allocator, count);
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = value;
    pose->m_Count = count;
    pose->m_X.Set(elements);
    return pose;
}

TestHuman::TestHuman(const TestHumanOptions& options) : m_Arena(1 << 18), m_Allocator(m_Arena.data(), m_Arena.size())
{
    m_Human = NewRecord<Human>(m_Allocator);
    HandConstant* leftHand = NewRecord<HandConstant>(m_Allocator);
    HandConstant* rightHand = NewRecord<HandConstant>(m_Allocator);
    // Fills the human's bone table and both hand tables in place while it lists the nodes, so the
    // table can be used for the hips further down.
    const std::vector<NodeSpec> nodes = HumanNodes(options, m_Human->m_HumanBoneIndex, *leftHand, *rightHand);

    std::vector<int32_t> parents, axesIndices;
    std::vector<uint32_t> ids;
    std::vector<SkeletonAxes> axes;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        parents.push_back(nodes[i].parent);
        // Counting from 1000 keeps the human's identifiers apart from 1 and 2, which the avatar
        // uses for its extra nodes.
        ids.push_back(1000 + (uint32_t)i);
        // Taken before the record is added, so node i points at axes record i - 1. The root has
        // none and gets -1.
        axesIndices.push_back(i == 0 ? -1 : (int32_t)axes.size());
        if (i > 0)
            axes.push_back(options.bonesAlongX ? AxesAlong(FirstChildOffset(nodes, i)) : AxesFor((int)i, nodes[i].bone));
    }
    m_Human->m_Skeleton.Set(MakeSkeleton(m_Allocator, parents, ids, axesIndices, axes));
    SkeletonPose* pose = MakePose(m_Allocator, (uint32_t)nodes.size());
    // Only t is set; the rest of each element stays as MakePose filled it.
    for (size_t i = 0; i < nodes.size(); ++i)
        (*pose)[(uint32_t)i].t = nodes[i].position;
    m_Human->m_SkeletonPose.Set(pose);
    m_Human->m_LeftHand.Set(leftHand);
    m_Human->m_RightHand.Set(rightHand);
    m_Human->m_HasLeftHand = m_Human->m_HasRightHand = true;
    // The values differ from bone to bone, 0.02 for bone 0 and 0.07 for bone 10, so a mass taken
    // from the wrong bone changes a result.
    for (int bone = 0; bone < Human::kBoneCount; ++bone)
        m_Human->m_HumanBoneMass[bone] = 0.02f + 0.005f * (float)bone;
    m_Human->m_Scale = options.scale;
    m_Human->m_FeetSpacing = options.feetSpacing;
    // The twist and stretch values all differ, so one used in place of another does not go
    // unnoticed.
    m_Human->m_ArmTwist = 0.5f;
    m_Human->m_ForeArmTwist = 0.6f;
    m_Human->m_UpperLegTwist = 0.4f;
    m_Human->m_LegTwist = 0.7f;
    m_Human->m_ArmStretch = 0.05f;
    m_Human->m_LegStretch = 0.04f;

    // The avatar: a node above the human root, the human's nodes, a prop.
    std::vector<int32_t> avatarParents = {-1};
    std::vector<uint32_t> avatarIds = {1};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // The shift by one makes room for the top node. The human root's -1 becomes 0, that node,
        // and the hips move from 1 to 2.
        avatarParents.push_back(parents[i] + 1);
        avatarIds.push_back(ids[i]);
    }
    // The prop hangs from the hips and comes last, so it shifts no other index.
    avatarParents.push_back(m_Human->m_HumanBoneIndex[kHips] + 1);
    avatarIds.push_back(2);
    m_AvatarSkeleton = MakeSkeleton(m_Allocator, avatarParents, avatarIds);
    m_AvatarBindPose = MakePose(m_Allocator, (uint32_t)avatarParents.size());
    // Comes last because it takes the finished human, avatar skeleton and bind pose.
    m_Avatar = CreateAvatarConstant(m_AvatarSkeleton, m_AvatarBindPose, nullptr, m_Human, nullptr, -1, xform(), m_Allocator);
}

void* TestHuman::Allocate(size_t size, size_t alignment)
{
    void* storage = m_Allocator.Allocate(size, alignment);
    // Only zero bytes are written and no constructor runs, so the caller has to build its object
    // in the storage.
    std::memset(storage, 0, size);
    return storage;
}
}
}
