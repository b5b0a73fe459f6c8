#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/Xform.h"

// A character's transform hierarchy and its poses. Nodes are stored parents
// first (a node's parent index is below its own, node 0 is the root with
// parent -1): the whole-skeleton conversions are one forward pass because of
// it. Stored skeletons are checked (ValidateSkeleton) before anything walks
// them.
// Thread safety: constants are read-only and may be shared by several
// animators' jobs; poses belong to one job at a time.
namespace kinetra
{
struct SkeletonNode
{
    int32_t m_ParentID = -1;
    // The node's joint axes in the skeleton's axes array, -1 for none.
    int32_t m_AxesID = -1;

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentID, "m_ParentId");
        transfer.Transfer(m_AxesID, "m_AxesId");
    }
};
static_assert(sizeof(SkeletonNode) == 8, "stored skeleton node");

// A joint's frame and range: rotations before and after the muscle rotation,
// the sign of each muscle axis, the limits in radians, the bone length and
// the rule that turns muscle angles into a rotation (type 1, 2, 3 or plain).
struct SkeletonAxes
{
    float4 m_PreQ = {0, 0, 0, 1};
    float4 m_PostQ = {0, 0, 0, 1};
    float4 m_Sgn = {1, 1, 1, 1};
    float4 m_LimitMin = {0, 0, 0, 0};
    float4 m_LimitMax = {0, 0, 0, 0};
    float m_Length = 0.0f;
    int32_t m_Type = 0;

    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_LimitMin, "m_LimitMin");
        transfer.Transfer(m_LimitMax, "m_LimitMax");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};

struct Skeleton
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<SkeletonNode> m_NodeArray;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_AxesCount = 0;
    OffsetPtr<SkeletonAxes> m_AxesArray;

    SkeletonNode* Nodes() const { return m_NodeArray.Get(); }
    int32_t Parent(int32_t node) const { return m_NodeArray.Get()[node].m_ParentID; }
    // The node's axes, null when it has none.
    const SkeletonAxes* Axes(int32_t node) const;

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One xform per skeleton node (alignment 16).
struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    xform& operator[](uint32_t i) const { return m_X.Get()[i]; }

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One affine matrix per skeleton node.
struct SkeletonPoseAffine
{
    uint32_t m_Count = 0;
    OffsetPtr<affineX> m_X;

    affineX& operator[](uint32_t i) const { return m_X.Get()[i]; }
};

// The first node whose identifier is `id`, -1 when none (or no skeleton).
int32_t FindSkeletonNodeIndex(const Skeleton* skeleton, uint32_t id);
// destination[i] = the `target` node with the identifier of `source` node i
// (first match), -1 when none. Writes source->m_NodeCount entries.
void BuildSkeletonIndexMap(int32_t* destination, const Skeleton& source, const Skeleton& target);
// Fills target->m_NodeCount entries with -1, then destination[map[i]] = i for
// every map entry that is not -1 (entries outside the target are skipped).
void BuildReverseIndexMap(int32_t* destination, const int32_t* map, uint32_t mapLength, const Skeleton& target);

// A pose of one identity xform per node: a header and the array, both from
// `allocator`; null when the allocator refuses or cannot link them (a node
// count of 0 has a null array).
SkeletonPose* AllocateIdentityPose(const Skeleton& skeleton, memory::Allocator& allocator);
void FreeIdentityPose(SkeletonPose* pose, memory::Allocator& allocator);
SkeletonPoseAffine* AllocateAffinePose(const Skeleton& skeleton, memory::Allocator& allocator);
void FreeAffinePose(SkeletonPoseAffine* pose, memory::Allocator& allocator);

// The deepest parent chain a stored skeleton may have: far beyond any rig,
// and shallow enough for the chain operations' recursion on a job's stack.
constexpr uint32_t kMaxSkeletonDepth = 1024;

// True when the skeleton can be walked: a node array for its nodes, parent -1
// only at node 0 and otherwise below the node's own index, no chain deeper
// than kMaxSkeletonDepth, and every axes index -1 or inside the axes array.
// `reason` (when given) says what failed.
bool ValidateSkeleton(const Skeleton& skeleton, const char** reason = nullptr);

// The pose operations work in place on caller-owned arrays and allocate
// nothing; local and global may be the same pose.
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* nodeIndices);
void ScatterSkeletonPoseToMatrices(const SkeletonPose& source, SkeletonPoseAffine& destination, uint32_t count, const int32_t* nodeIndices);
void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonPoseAffine& matrices);
void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonMatricesToGlobal(const Skeleton& skeleton, const SkeletonPoseAffine& local, SkeletonPoseAffine& global);
// The global value of `index` from its ancestors; at `stopIndex` the parent's
// global value is taken as it stands.
void SkeletonPoseToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index, int32_t stopIndex);
void SkeletonMatricesToGlobalChain(const Skeleton& skeleton, const SkeletonPoseAffine& local, SkeletonPoseAffine& global, int32_t index, int32_t stopIndex);
// The local values from `index` up to and including `stopIndex` (or the root),
// children before parents so that in-place conversion reads only globals.
void SkeletonPoseToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index, int32_t stopIndex);
void SkeletonMatricesToLocalChain(const Skeleton& skeleton, const SkeletonPoseAffine& global, SkeletonPoseAffine& local, int32_t index, int32_t stopIndex);

// Stored forms: arrays behind offset pointers are read into the transfer's
// allocator; the identifier array always gets one entry per node.
template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(m_NodeArray, m_NodeCount, "m_Node", transfer);
    const uint32_t* ids = m_IDArray.Get();
    std::vector<uint32_t, stl_allocator<uint32_t, kMemAnimation>> stored(ids, ids == nullptr ? ids : ids + m_NodeCount);
    transfer.Transfer(stored, "m_ID");
    if constexpr (TransferFunction::kIsReading)
    {
        // One identifier per node: missing ones read as 0, surplus ones are dropped.
        stored.resize(m_NodeCount, 0u);
        uint32_t idCount = 0;
        AssignOffsetArray(m_IDArray, idCount, stored.data(), m_NodeCount, transfer.GetAllocator());
    }
    TransferOffsetArray(m_AxesArray, m_AxesCount, "m_AxesArray", transfer);
}

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    TransferOffsetArray(m_X, m_Count, "m_X", transfer);
}
}
