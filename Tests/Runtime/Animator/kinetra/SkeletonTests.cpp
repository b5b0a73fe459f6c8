/*
 * Checks the skeleton code on small hierarchies whose answers follow by hand or from a plain loop:
 * lookups and index maps, poses taken between local and global as xforms and as matrices, copies,
 * scatters and validation. Each test that builds skeletons or poses keeps them in a memory block
 * of its own, which has to outlive the pointers taken from it. Most poses hold distinct samples,
 * so a node multiplied with the wrong parent shows in the comparison. Some checks allow a
 * tolerance, while the later ones compare bytes, where even another order of float operations can
 * fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animator/kinetra/Skeleton.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::MakePose;
using kinetra::fixture::MakeSkeleton;

namespace
{
// Records in one arena, as a loaded constant keeps them.
struct Arena
{
    // Declared before the allocator because members are initialised in this order and the
    // allocator takes the vector's pointer and size. A copied Arena would have an allocator that
    // still points into the first one's bytes.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    memory::InPlaceAllocator allocator{bytes.data(), bytes.size()};
};

xform Sample(int i)
{
    // Values that differ from index to index, with q normalised and s uneven. For i = 2, t is
    // (0.2, 0.5, -0.4), q is (0.2, -0.2, 0.1, 1) before it is normalised and s is (1.1, 1, 0.9).
    xform x;
    x.t = {0.1f * (float)i, 0.5f, -0.2f * (float)i, 0};
    x.q = Normalize(float4{0.1f * (float)(i % 3), -0.2f, 0.05f * (float)i, 1});
    x.s = {1.0f + 0.05f * (float)i, 1, 0.9f, 1};
    return x;
}

void ExpectNearXform(const xform& expected, const xform& actual, float tolerance, int node)
{
    // Reads the whole xform as one run of floats, so t, q and s must follow one another with four
    // floats each. Lanes 3 and 11, the last of t and of s, are left out. A tolerance of 0 asks for
    // equal values.
    const float* e = &expected.t.x;
    const float* a = &actual.t.x;
    for (int lane : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_NEAR(e[lane], a[lane], tolerance) << "node " << node << " lane " << lane;
}

// A pose of `count` distinct samples.
SkeletonPose* SampledPose(memory::Allocator& allocator, uint32_t count)
{
    // Node i holds Sample(i + 1), not Sample(i): node 2 has the values of Sample(3).
    SkeletonPose* pose = MakePose(allocator, count);
    for (uint32_t i = 0; i < count; ++i)
        (*pose)[i] = Sample((int)i + 1);
    return pose;
}

// A root, a chain of three and a branch: parents first.
Skeleton* Chain(memory::Allocator& allocator)
{
    // Node 4 hangs from node 1, so the path to node 3 is 0, 1, 2, 3 and a walk along it must not
    // touch node 4.
    return MakeSkeleton(allocator, {-1, 0, 1, 2, 1}, {10, 11, 12, 13, 14});
}
}

TEST(SkeletonTests, FindNodeIndexTakesTheFirstMatch)
{
    Arena arena;
    Skeleton empty;
    // A skeleton without nodes and a null skeleton both count as not found, with the same -1 as an
    // identifier that no node has.
    EXPECT_EQ(-1, FindSkeletonNodeIndex(&empty, 10));
    EXPECT_EQ(-1, FindSkeletonNodeIndex(nullptr, 10));
    const Skeleton* twice = MakeSkeleton(arena.allocator, {-1, 0, 0}, {5, 7, 7});
    EXPECT_EQ(1, FindSkeletonNodeIndex(twice, 7));
    EXPECT_EQ(-1, FindSkeletonNodeIndex(twice, 8));
}

TEST(SkeletonTests, IndexMapsPairNodesByIdentifier)
{
    Arena arena;
    const Skeleton* source = MakeSkeleton(arena.allocator, {-1, 0, 1}, {10, 99, 12});
    const Skeleton* target = MakeSkeleton(arena.allocator, {-1, 0, 1, 2}, {12, 10, 11, 13});
    int32_t forward[3];
    BuildSkeletonIndexMap(forward, *source, *target);
    // Identifier 10 of source node 0 is at target node 1, 99 is nowhere in the target and gives
    // -1, and 12 is at target node 0.
    EXPECT_EQ((std::vector<int32_t>{1, -1, 0}), std::vector<int32_t>(forward, forward + 3));
    int32_t reverse[4];
    // The reverse map has one entry for each target node, so it needs room for 4, not 3. The -1
    // that forward holds for source node 1 must not be used as an index, and target nodes 2 and 3,
    // which no source node reaches, get -1.
    BuildReverseIndexMap(reverse, forward, 3, *target);
    EXPECT_EQ((std::vector<int32_t>{2, 0, -1, -1}), std::vector<int32_t>(reverse, reverse + 4));
}

TEST(SkeletonTests, IdentityLocalPoseGivesIdentityGlobalPose)
{
    Arena arena;
    const Skeleton* skeleton = Chain(arena.allocator);
    SkeletonPose* local = AllocateIdentityPose(*skeleton, arena.allocator);
    // Filled with something other than the identity, so a node that the conversion fails to write
    // is noticed.
    SkeletonPose* global = MakePose(arena.allocator, 5, Sample(3));
    SkeletonPoseToGlobal(*skeleton, *local, *global);
    for (uint32_t i = 0; i < 5; ++i)
        ExpectNearXform(xform(), (*global)[i], 1e-6f, (int)i);
}

TEST(SkeletonTests, GlobalIsTheParentProductAndBackInPlace)
{
    Arena arena;
    const Skeleton* skeleton = Chain(arena.allocator);
    SkeletonPose* local = SampledPose(arena.allocator, 5);
    SkeletonPose* global = MakePose(arena.allocator, 5);
    SkeletonPoseToGlobal(*skeleton, *local, *global);
    // The root stands on the left and the node itself on the right. Xform products depend on this
    // order, so swapping the factors would give another pose.
    ExpectNearXform(XformMul(XformMul(XformMul((*local)[0], (*local)[1]), (*local)[2]), (*local)[3]), (*global)[3], 1e-5f, 3);

    // Chain to global and back to local, in place, returns the local values.
    SkeletonPose* work = MakePose(arena.allocator, 5);
    CopySkeletonPose(*local, *work);
    // A stop of -1 walks the whole path from the root to node 3, with source and destination the
    // same pose.
    SkeletonPoseToGlobalChain(*skeleton, *work, *work, 3, -1);
    ExpectNearXform((*global)[3], (*work)[3], 1e-5f, 3);
    // A local value is computed from the parent's global value, so in place a child has to be
    // converted before its parent is overwritten.
    SkeletonPoseToLocalChain(*skeleton, *work, *work, 3, -1);
    // Only nodes 0 to 3 lie on the path; node 4 is not part of either call.
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNearXform((*local)[i], (*work)[i], 1e-5f, (int)i);
}

TEST(SkeletonTests, ChainsStopAtTheStopNode)
{
    Arena arena;
    const Skeleton* skeleton = Chain(arena.allocator);
    SkeletonPose* local = SampledPose(arena.allocator, 5);
    // The parent of the stop node keeps the value it has.
    SkeletonPose* global = MakePose(arena.allocator, 5);
    (*global)[1] = Sample(9);
    SkeletonPoseToGlobalChain(*skeleton, *local, *global, 3, 2);
    ExpectNearXform(Sample(9), (*global)[1], 0, 1);
    // The local pose holds Sample(2) for node 1, yet the product starts from Sample(9), because
    // the walk takes the parent of the stop node from the destination as it stands.
    ExpectNearXform(XformMul(XformMul(Sample(9), (*local)[2]), (*local)[3]), (*global)[3], 1e-5f, 3);

    // Upwards conversion ends with the stop node itself.
    SkeletonPose* back = MakePose(arena.allocator, 5, Sample(7));
    SkeletonPoseToLocalChain(*skeleton, *global, *back, 3, 2);
    ExpectNearXform((*local)[3], (*back)[3], 1e-5f, 3);
    // The inverse product takes the parent's Sample(9) out of node 2 again. Node 1 lies above the
    // stop, so its Sample(7) fill has to survive.
    ExpectNearXform(XformInvMul((*global)[1], (*global)[2]), (*back)[2], 1e-5f, 2);
    ExpectNearXform(Sample(7), (*back)[1], 0, 1);
}

TEST(SkeletonTests, MatrixChainsMatchTheXformChains)
{
    Arena arena;
    const Skeleton* skeleton = Chain(arena.allocator);
    SkeletonPose* local = MakePose(arena.allocator, 5);
    // Only t and q are taken from the samples. With the uneven s, a matrix product could hold
    // shear, which an xform has no place for, and the two ways of computing would no longer agree.
    for (uint32_t i = 0; i < 5; ++i)
        (*local)[i].t = Sample((int)i).t, (*local)[i].q = Sample((int)i).q;
    SkeletonPose* global = MakePose(arena.allocator, 5);
    SkeletonPoseToGlobal(*skeleton, *local, *global);
    SkeletonPoseAffine* matrices = AllocateAffinePose(*skeleton, arena.allocator);
    SkeletonPoseToMatrices(*local, *matrices);
    // Source and destination are the same array, which works because parents come first: a node's
    // parent is already global when the node is multiplied.
    SkeletonMatricesToGlobal(*skeleton, *matrices, *matrices);
    for (uint32_t i = 0; i < 5; ++i)
    {
        const affineX expected = XformToAffine((*global)[i]);
        for (int c = 0; c < 4; ++c)
            for (int lane = 0; lane < 3; ++lane)
                EXPECT_NEAR((&expected.m_Col[c].x)[lane], (&(*matrices)[i].m_Col[c].x)[lane], 1e-5f) << i;
    }
    // The path from node 4 to the root is 4, 1, 0. Only node 4 is compared afterwards, against the
    // local pose that was never overwritten.
    SkeletonMatricesToLocalChain(*skeleton, *matrices, *matrices, 4, -1);
    const affineX expected = XformToAffine((*local)[4]);
    for (int c = 0; c < 4; ++c)
        for (int lane = 0; lane < 3; ++lane)
            EXPECT_NEAR((&expected.m_Col[c].x)[lane], (&(*matrices)[4].m_Col[c].x)[lane], 1e-5f);
}

TEST(SkeletonTests, AffinePoseStartsAsIdentityAndEmptySkeletonsHaveNoArray)
{
    Arena arena;
    const Skeleton* skeleton = Chain(arena.allocator);
    SkeletonPoseAffine* pose = AllocateAffinePose(*skeleton, arena.allocator);
    ASSERT_NE(nullptr, pose);
    ASSERT_EQ(5u, pose->m_Count);
    // Aligned SSE loads and stores fault on addresses that are not a multiple of 16.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose->m_X.Get()) % 16);
    for (int c = 0; c < 4; ++c)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(c == lane && c < 3 ? 1.0f : 0.0f, (&(*pose)[4].m_Col[c].x)[lane]);
    Skeleton empty;
    SkeletonPoseAffine* none = AllocateAffinePose(empty, arena.allocator);
    // The record itself exists even for an empty skeleton. Only its array is null, so a caller has
    // to go by m_Count before touching elements.
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->m_Count);
    EXPECT_TRUE(none->m_X.IsNull());
}

TEST(SkeletonTests, CopiesAndScattersTakeWhatFits)
{
    Arena arena;
    SkeletonPose* small = MakePose(arena.allocator, 2, Sample(1));
    SkeletonPose* large = MakePose(arena.allocator, 4, Sample(2));
    // The smaller count decides: nodes 0 and 1 are overwritten, while nodes 2 and 3 keep
    // Sample(2).
    CopySkeletonPose(*small, *large);
    ExpectNearXform(Sample(1), (*large)[1], 0, 1);
    ExpectNearXform(Sample(2), (*large)[2], 0, 2);
    const int32_t indices[2] = {3, 0};
    (*small)[0] = Sample(5);
    // The indices name the destination of each source node: node 0 of the small pose goes to node
    // 3 of the large one, and node 1 goes to node 0.
    ScatterSkeletonPose(*small, *large, 2, indices);
    ExpectNearXform(Sample(5), (*large)[3], 0, 3);
    ExpectNearXform(Sample(1), (*large)[0], 0, 0);
}

TEST(SkeletonTests, ValidationRefusesWalksOutsideTheArrays)
{
    Arena arena;
    const struct
    {
        const char* name;
        std::vector<int32_t> parents;
        // One entry per node, an index into the axes array or -1 for a node without axes.
        std::vector<int32_t> axes;
        bool valid;
    } cases[] = {
        {"parents first", {-1, 0, 1, 1}, {-1, 0, 0, -1}, true},
        {"parent after its child", {-1, 0, 3, 1}, {-1, -1, -1, -1}, false},
        {"parent is the node", {-1, 0, 2, 1}, {-1, -1, -1, -1}, false},
        {"second root", {-1, 0, -1, 1}, {-1, -1, -1, -1}, false},
        {"root with a parent", {0, 0, 1, 1}, {-1, -1, -1, -1}, false},
        {"axes out of range", {-1, 0, 1, 1}, {-1, 0, 1, -1}, false},
        {"negative axes", {-1, 0, 1, 1}, {-1, -2, -1, -1}, false},
    };
    for (const auto& c : cases)
    {
        // The skeleton gets exactly one axes record, so 0 and -1 are the valid indices, and 1 is
        // the first that is out of range.
        const Skeleton* skeleton = MakeSkeleton(arena.allocator, c.parents, {1, 2, 3, 4}, c.axes, {SkeletonAxes()});
        const char* reason = nullptr;
        EXPECT_EQ(c.valid, ValidateSkeleton(*skeleton, &reason)) << c.name;
        // A reason is set exactly when validation fails; for a valid skeleton the pointer stays
        // null.
        EXPECT_EQ(c.valid, reason == nullptr) << c.name;
    }
}

TEST(SkeletonTests, ValidationRefusesChainsDeeperThanTheRuntimeWalks)
{
    std::vector<uint8_t> bytes(1 << 20);
    memory::InPlaceAllocator allocator(bytes.data(), bytes.size());
    for (const uint32_t depth : {kMaxSkeletonDepth, kMaxSkeletonDepth + 1})
    {
        std::vector<int32_t> parents;
        std::vector<uint32_t> ids;
        // Counts up to and including depth, so the last node lies depth steps below the root: a
        // depth of 2 gives the three nodes with parents -1, 0, 1.
        for (uint32_t i = 0; i <= depth; ++i)
        {
            parents.push_back((int32_t)i - 1);
            ids.push_back(i);
        }
        const Skeleton* chain = MakeSkeleton(allocator, parents, ids);
        // The limit itself is still accepted, and one step more is refused.
        EXPECT_EQ(depth == kMaxSkeletonDepth, ValidateSkeleton(*chain)) << depth;
    }
}

// A chain placed from any node down to its stop node, short and longer than
// any walk notes at once, copied and in place: each node exactly the product
// with its parent's value, the nodes above the stop untouched.
TEST(SkeletonTests, ChainToGlobalIsTheParentProductToTheBit)
{
    std::vector<uint8_t> bytes(1 << 20);
    memory::InPlaceAllocator allocator(bytes.data(), bytes.size());
    const uint32_t count = 80;
    std::vector<int32_t> parents;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
    {
        parents.push_back((int32_t)i - 1);
        ids.push_back(i);
    }
    const Skeleton* skeleton = MakeSkeleton(allocator, parents, ids);
    SkeletonPose* local = SampledPose(allocator, count);
    // Pairs of the node and its stop. {79, 79} places a single node, {31, 0} places 32, {32, 0},
    // {33, 1} and {79, 47} place 33 each, and {79, -1} places all 80.
    const int32_t cases[][2] = {{79, -1}, {79, 79}, {79, 47}, {79, 10}, {79, 0}, {33, 1}, {5, -1}, {0, -1}, {31, 0}, {32, 0}};
    for (const auto& c : cases)
        for (int inPlace = 0; inPlace < 2; ++inPlace)
        {
            SkeletonPose* global = MakePose(allocator, count, Sample(3));
            if (inPlace)
                CopySkeletonPose(*local, *global);
            // Taken before the call, so the nodes that the walk must leave alone are expected to
            // keep the value they had.
            std::vector<xform> expected(global->m_X.Get(), global->m_X.Get() + count);
            const int32_t index = c[0], stop = c[1];
            // A stop outside 0 to index means the root: {5, -1} starts at 0, while {79, 47} starts
            // at 47.
            const int32_t top = stop >= 0 && stop <= index ? stop : 0;
            if (top == 0)
                expected[0] = (*local)[0];
            // For a start below the root, the first product reads expected[top - 1], which still
            // holds the destination's old value, just as the chain call must read it.
            for (int32_t i = top == 0 ? 1 : top; i <= index; ++i)
                expected[i] = XformMul(expected[i - 1], (*local)[i]);
            SkeletonPoseToGlobalChain(*skeleton, inPlace ? *global : *local, *global, index, stop);
            // Covers the nodes on both sides of the path too. Unlike ExpectNearXform, memcmp
            // includes the last lanes of t and s and tells -0 from 0.
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(0, memcmp(&expected[i], &(*global)[i], sizeof(xform)))
                    << "chain " << index << " to " << stop << (inPlace ? " in place" : "") << ", node " << i;
        }
}

// The pass reuses a parent's terms for children that follow one another;
// every node must still be exactly the product with its parent's result.
TEST(SkeletonTests, GlobalPoseOfSiblingRunsIsTheParentProductToTheBit)
{
    Arena arena;
    // Nodes 1 to 3 share parent 0, which returns at node 9. Parent 9 serves nodes 10 and 11, is
    // interrupted by node 12 under 4 and returns at 13. Terms kept for one parent must be renewed
    // at each such change.
    const std::vector<int32_t> parents = {-1, 0, 0, 0, 1, 1, 3, 2, 2, 0, 9, 9, 4, 9};
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < parents.size(); ++i)
        ids.push_back(100 + i);
    const Skeleton* skeleton = MakeSkeleton(arena.allocator, parents, ids);
    const uint32_t count = (uint32_t)parents.size();
    SkeletonPose* local = SampledPose(arena.allocator, count);
    SkeletonPose* global = MakePose(arena.allocator, count, Sample(5));
    SkeletonPoseToGlobal(*skeleton, *local, *global);

    std::vector<xform> expected(count);
    expected[0] = (*local)[0];
    // One pass is enough because parents come first, so expected[parents[i]] is final when node i
    // needs it.
    for (uint32_t i = 1; i < count; ++i)
        expected[i] = XformMul(expected[parents[i]], (*local)[i]);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(0, memcmp(&expected[i], &(*global)[i], sizeof(xform))) << "node " << i;

    // In place, each local is read before its global is written.
    SkeletonPoseToGlobal(*skeleton, *local, *local);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(0, memcmp(&expected[i], &(*local)[i], sizeof(xform))) << "in place, node " << i;
}

// A.B from the parent's shared terms is the composition of the rotation, the
// product and the normalisation it stands for, lane for lane.
TEST(SkeletonTests, TransformProductIsItsPartsToTheBit)
{
    for (int i = 0; i < 12; ++i)
    {
        const xform a = Sample(i), b = Sample(3 * i + 1);
        const xform product = XformMul(a, b);
        // The order is part of the contract: b.t is scaled by a.s, then rotated by a.q, then moved
        // by a.t.
        const float4 t = a.t + QuatRotate(a.q, a.s * b.t);
        // The factor comes from the squared lengths of the two inputs, not from that of their
        // product. Exact arithmetic would make them equal, but rounding does not, and the byte
        // comparison would see the difference.
        const float4 q = Store(_mm_mul_ps(QuatMulLanes(Load(a.q), Load(b.q)),
            RsqrtRefined(_mm_mul_ps(Dot4Lanes(Load(a.q), Load(a.q)), Dot4Lanes(Load(b.q), Load(b.q))))));
        const float4 s = a.s * b.s;
        EXPECT_EQ(0, memcmp(&t, &product.t, sizeof(t))) << "sample " << i;
        EXPECT_EQ(0, memcmp(&q, &product.q, sizeof(q))) << "sample " << i;
        EXPECT_EQ(0, memcmp(&s, &product.s, sizeof(s))) << "sample " << i;
    }
}
