/*
 * Creates, checks, copies and converts the poses of a node hierarchy, as transforms or as affine
 * matrices. A pose is a header plus a separately allocated element array, one element per node.
 * Whole-skeleton conversions run once through the nodes in index order and rely on each parent
 * standing before its children, which ValidateSkeleton checks. Chain conversions instead follow
 * parents up from one node to a stop node or the root and touch nothing beside that path. Index
 * maps link two skeletons by node id, with -1 for no match.
 */
#include "Runtime/Animator/kinetra/Skeleton.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/STLAllocator.h"

namespace kinetra
{
namespace
{
// A header and its array from one allocator; null (nothing kept) when either
// allocation fails or the offset cannot reach the array.
template<class Pose, class Element>
Pose* AllocatePose(uint32_t count, const Element& initial, memory::Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(Pose), alignof(Pose));
    if (header == nullptr)
        return nullptr;
    // Fields that the constructor does not set start out as zero.
    std::memset(header, 0, sizeof(Pose));
    Pose* pose = new (header) Pose();
    // A skeleton without nodes still gets a header, just no element array.
    if (count == 0)
        return pose;
    Element* elements = static_cast<Element*>(allocator.Allocate(count * sizeof(Element), 16));
    // Set fails when the stored offset cannot span the distance between header and array, so both
    // blocks have to go back.
    if (elements == nullptr || !pose->m_X.Set(elements))
    {
        if (elements != nullptr)
            allocator.Deallocate(elements);
        allocator.Deallocate(header);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) Element(initial);
    pose->m_Count = count;
    return pose;
}

template<class Pose>
void FreePose(Pose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    // The array goes first, because its address is found through the header. The allocator must be
    // the one that made the pose.
    if (pose->m_X.Get() != nullptr)
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

bool Fail(const char** reason, const char* text)
{
    // Keeps the pointer, not a copy, so the text must outlive the call; string literals do.
    if (reason != nullptr)
        *reason = text;
    return false;
}
}

const SkeletonAxes* Skeleton::Axes(int32_t node) const
{
    // The node index must be in range. A negative axes index means the node has no axes, and
    // callers get null.
    const int32_t axes = m_NodeArray.Get()[node].m_AxesID;
    return axes < 0 ? nullptr : &m_AxesArray.Get()[axes];
}

int32_t FindSkeletonNodeIndex(const Skeleton* skeleton, uint32_t id)
{
    if (skeleton == nullptr || skeleton->m_IDArray.IsNull())
        return -1;
    // A linear search; when an id occurs twice, the lowest index wins.
    const uint32_t* ids = skeleton->m_IDArray.Get();
    for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
        if (ids[i] == id)
            return (int32_t)i;
    return -1;
}

void BuildSkeletonIndexMap(int32_t* destination, const Skeleton& source, const Skeleton& target)
{
    // The destination needs room for one entry per source node. Each entry costs a search through
    // the target, so the work grows with the product of both node counts.
    const uint32_t* ids = source.m_IDArray.Get();
    for (uint32_t i = 0; i < source.m_NodeCount; ++i)
        destination[i] = ids == nullptr ? -1 : FindSkeletonNodeIndex(&target, ids[i]);
}

void BuildReverseIndexMap(int32_t* destination, const int32_t* map, uint32_t mapLength, const Skeleton& target)
{
    // The destination needs one entry per target node. For three target nodes the map {1, 2, -1}
    // reverses to {-1, 0, 1}: nothing maps to node 0. If two entries name the same target node,
    // the later one stays.
    std::fill(destination, destination + target.m_NodeCount, -1);
    for (uint32_t i = 0; i < mapLength; ++i)
        if (map[i] >= 0 && (uint32_t)map[i] < target.m_NodeCount)
            destination[map[i]] = (int32_t)i;
}

SkeletonPose* AllocateIdentityPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    // The pose belongs to the caller and goes back through FreeIdentityPose with the same
    // allocator.
    return AllocatePose<SkeletonPose>(skeleton.m_NodeCount, xform(), allocator);
}

void FreeIdentityPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    FreePose(pose, allocator);
}

SkeletonPoseAffine* AllocateAffinePose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return AllocatePose<SkeletonPoseAffine>(skeleton.m_NodeCount, AffineIdentity(), allocator);
}

void FreeAffinePose(SkeletonPoseAffine* pose, memory::Allocator& allocator)
{
    FreePose(pose, allocator);
}

bool ValidateSkeleton(const Skeleton& skeleton, const char** reason)
{
    // An empty skeleton is valid and needs no arrays.
    if (skeleton.m_NodeCount == 0)
        return true;
    if (skeleton.m_NodeArray.IsNull() || skeleton.m_IDArray.IsNull())
        return Fail(reason, "skeleton nodes without their arrays");
    if (skeleton.m_AxesCount > 0 && skeleton.m_AxesArray.IsNull())
        return Fail(reason, "skeleton axes count without its array");
    const SkeletonNode* nodes = skeleton.m_NodeArray.Get();
    // Depth of each node below the root, which has 0. One pass is enough, since a parent's depth
    // is known before its children are reached.
    std::vector<uint32_t, stl_allocator<uint32_t, kMemAnimation>> depth(skeleton.m_NodeCount, 0);
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
    {
        const int32_t parent = nodes[i].m_ParentID;
        // A parent below the node rules out cycles and keeps the forward pass
        // reading finished parents.
        if (i == 0 ? parent != -1 : (parent < 0 || (uint32_t)parent >= i))
            return Fail(reason, "skeleton node parent out of order");
        // The chain operations recurse once per ancestor inside a job.
        depth[i] = i == 0 ? 0 : depth[parent] + 1;
        if (depth[i] > kMaxSkeletonDepth)
            return Fail(reason, "skeleton chain deeper than the runtime walks");
        // -1 stands for no axes; other values must index the axes array, as Axes reads it without
        // a check.
        const int32_t axes = nodes[i].m_AxesID;
        if (axes < -1 || (axes >= 0 && (uint32_t)axes >= skeleton.m_AxesCount))
            return Fail(reason, "skeleton node axes index out of range");
    }
    return true;
}

void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    // With different sizes only the common front part is copied; further destination nodes keep
    // their values.
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = source[i];
}

void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* nodeIndices)
{
    // Source element i lands at nodeIndices[i]. The first `count` indices must all name
    // destination nodes: a -1, as the index maps use for no match, is not skipped here.
    for (uint32_t i = 0; i < count; ++i)
        destination[nodeIndices[i]] = source[i];
}

void ScatterSkeletonPoseToMatrices(const SkeletonPose& source, SkeletonPoseAffine& destination, uint32_t count, const int32_t* nodeIndices)
{
    // The same rules for the indices hold as in ScatterSkeletonPose.
    for (uint32_t i = 0; i < count; ++i)
        destination[nodeIndices[i]] = XformToAffine(source[i]);
}

void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonPoseAffine& matrices)
{
    const uint32_t count = std::min(pose.m_Count, matrices.m_Count);
    for (uint32_t i = 0; i < count; ++i)
        matrices[i] = XformToAffine(pose[i]);
}

void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.Nodes();
    xform* out = global.m_X.Get();
    const xform* in = local.m_X.Get();
    // Node 0 is the root, so its local placement is its global one.
    out[0] = in[0];
    // Children of one parent often follow one another: the parent's terms
    // are worked out once for the run. They are taken only from a parent
    // already placed (an index below the child's), so a parent listed after
    // its child reads the array as a plain product would.
    int32_t termsOf = -1;
    XformParent parent(out[0]);
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
    {
        const int32_t parentIndex = nodes[i].m_ParentID;
        // For parents -1, 0, 0, 0 the terms are worked out at node 1 and reused for nodes 2 and 3.
        if (parentIndex != termsOf || parentIndex >= (int32_t)i)
        {
            parent = XformParent(out[parentIndex]);
            // -1 marks the terms as not reusable, so the next node reads its parent afresh.
            termsOf = parentIndex < (int32_t)i ? parentIndex : -1;
        }
        out[i] = parent.Mul(in[i]);
    }
}

void SkeletonMatricesToGlobal(const Skeleton& skeleton, const SkeletonPoseAffine& local, SkeletonPoseAffine& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.Nodes();
    global[0] = local[0];
    // Needs parents before children: a parent with a higher index would be read before it is
    // written.
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
        global[i] = AffineMul(global[nodes[i].m_ParentID], local[i]);
}

void SkeletonPoseToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t index, int32_t stopIndex)
{
    // The chain is walked up once, its nodes and parents noted, then placed
    // from the top down: each node after its parent, as a recursion would,
    // without a call per node. A chain longer than the notes places its upper
    // part first, the same way.
    constexpr int kNoted = 32;
    int32_t nodes[kNoted], parents[kNoted];
    int count = 0;
    for (int32_t node = index;;)
    {
        const int32_t parent = skeleton.Parent(node);
        if (parent == -1)
        {
            // The root ends the climb whether or not the stop node was met.
            global[node] = local[node];
            break;
        }
        nodes[count] = node;
        parents[count] = parent;
        ++count;
        // The stop node itself is still placed, from its parent's global value as it stands, so
        // that value must already be right. Nodes above it are not written.
        if (node == stopIndex)
            break;
        if (count == kNoted)
        {
            // From a node 39 levels below the root, levels 39 to 8 are noted and this call places
            // levels 7 to 0 before the loop below goes on.
            SkeletonPoseToGlobalChain(skeleton, local, global, parent, stopIndex);
            break;
        }
        node = parent;
    }
    // The notes were taken from the bottom up, so reading them backwards places each parent before
    // its child.
    while (count > 0)
    {
        --count;
        global[nodes[count]] = XformMul(global[parents[count]], local[nodes[count]]);
    }
}

void SkeletonMatricesToGlobalChain(const Skeleton& skeleton, const SkeletonPoseAffine& local, SkeletonPoseAffine& global, int32_t index, int32_t stopIndex)
{
    const int32_t parent = skeleton.Parent(index);
    if (parent == -1)
    {
        global[index] = local[index];
        return;
    }
    // The recursion finishes the parent before the product below reads it. At the stop node it
    // ends, and the parent's global matrix is taken as given.
    if (index != stopIndex)
        SkeletonMatricesToGlobalChain(skeleton, local, global, parent, stopIndex);
    global[index] = AffineMul(global[parent], local[index]);
}

void SkeletonPoseToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t index, int32_t stopIndex)
{
    for (int32_t node = index;;)
    {
        const int32_t parent = skeleton.Parent(node);
        if (parent == -1)
        {
            local[node] = global[node];
            return;
        }
        // The node's placement relative to its parent. It needs only two global values, so unlike
        // the way to global the climb can write as it goes and needs no notes.
        local[node] = XformInvMul(global[parent], global[node]);
        if (node == stopIndex)
            return;
        node = parent;
    }
}

void SkeletonMatricesToLocalChain(const Skeleton& skeleton, const SkeletonPoseAffine& global, SkeletonPoseAffine& local, int32_t index, int32_t stopIndex)
{
    for (int32_t node = index;;)
    {
        const int32_t parent = skeleton.Parent(node);
        if (parent == -1)
        {
            local[node] = global[node];
            return;
        }
        // The matrix form of the same step; the stop node is again included before the walk ends.
        local[node] = AffineInvMul(global[parent], global[node]);
        if (node == stopIndex)
            return;
        node = parent;
    }
}
}
