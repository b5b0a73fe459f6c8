/*
 * Checks blend tree evaluation in three layers: the weight function of each blend type, whole
 * trees of nodes and leaves, and the reuse of leaves while parameter values stay the same.
 * TreeFixture builds the records a tree needs and owns the parameter values, the leaf list and the
 * scratch arrays. A test builds its nodes, links them with Tree, writes parameters with Set and
 * calls Evaluate, which refills the same output each time. Expected weights are worked out by
 * hand, while the last test compares kept leaves bit for bit with a full evaluation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Core/MemoryLabels.h"
#include "ConstantRecords.h"

using namespace kinetra;
using kinetra::fixture::Make;
using kinetra::fixture::Point;
using kinetra::memory::ChainedAllocator;

namespace
{
constexpr uint32_t kX = 10;
constexpr uint32_t kY = 11;
constexpr uint32_t kA = 12;
constexpr uint32_t kB = 13;
// No record in the fixture has this ID, so a node that names it finds no value.
constexpr uint32_t kMissing = 99;

// Four float parameters, x, y, a and b, and the records of one tree.
struct TreeFixture
{
    // Each record ties a parameter ID to a float slot: x is slot 0, y 1, a 2 and b 3. The value
    // array is allocated from the constant, so the constant has to exist first. Input, output and
    // workspace then hold pointers to this object's own members, so a fixture must not be copied
    // or moved.
    TreeFixture()
    {
        const ValueConstant records[] = {{kX, 0, kFloatType, 0}, {kY, 0, kFloatType, 1}, {kA, 0, kFloatType, 2}, {kB, 0, kFloatType, 3}};
        constant = CopyValueArrayConstant(records, 4, heap);
        parameters = AllocateValueArray(constant, heap);
        input.m_Values = constant;
        input.m_Parameters = parameters;
        output.m_Leaves = leaves;
        output.m_LeafCapacity = 8;
        workspace.m_NodeWeights = nodeWeights;
        workspace.m_ChildWeights = childWeights;
        workspace.m_NodeScratch = scratch;
        workspace.m_ChildVectors = vectors;
    }
    ~TreeFixture()
    {
        // The values go before the constant they were allocated from, the reverse of the
        // constructor, and both return to the heap that supplied them.
        DestroyValueArray(parameters, heap);
        DestroyValueArrayConstant(constant, heap);
    }
    // Takes the slot, not the parameter ID: Set(2, v) writes a. There is no range check, so the
    // slot must be 0 to 3.
    void Set(uint32_t slot, float value) { parameters->m_FloatValues.Get()[slot] = value; }

    // The duration is a factor on the clip's length, not a time in seconds: factor 2 makes a 1.5 s
    // clip count as 3 s and gives the leaf a time scale of 0.5.
    BlendTreeNodeConstant* Leaf(int32_t clip, float duration = 1.0f)
    {
        BlendTreeNodeConstant* node = Make<BlendTreeNodeConstant>(records);
        node->m_ClipID = clip;
        node->m_Duration = duration;
        return node;
    }
    // Children are positions in the list later passed to Tree, where the root is entry 0, so the
    // first child is usually 1. The node reads x and y unless a test replaces the IDs, and its
    // thresholds, positions or direct IDs must be attached separately.
    BlendTreeNodeConstant* Inner(uint32_t type, std::vector<uint32_t> children)
    {
        BlendTreeNodeConstant* node = Make<BlendTreeNodeConstant>(records);
        node->m_BlendType = type;
        node->m_BlendEventID = kX;
        node->m_BlendEventYID = kY;
        node->m_ChildIndices.Assign(children.data(), (uint32_t)children.size(), &records);
        return node;
    }
    // Needs one threshold per child, in the order of the node's child indices.
    void Thresholds(BlendTreeNodeConstant* node, std::vector<float> thresholds)
    {
        Blend1dDataConstant* data = Make<Blend1dDataConstant>(records);
        data->m_ChildThresholds.Assign(thresholds.data(), (uint32_t)thresholds.size(), &records);
        node->m_Blend1dData.Set(data);
    }
    Blend2dDataConstant* Positions(uint32_t type, std::vector<float2> positions)
    {
        Blend2dDataConstant* data = Make<Blend2dDataConstant>(records);
        // The type decides which pair tables are computed from the positions, so it must be the
        // type of the node that gets the data. This is EXPECT rather than ASSERT because ASSERT
        // returns without a value, which a function returning a pointer can't do.
        EXPECT_TRUE(FillBlend2dData(*data, positions.data(), (uint32_t)positions.size(), type, records));
        return data;
    }
    // Gives each child a parameter of its own, matched by position: ids[0] weights child 0, and so
    // on.
    BlendDirectDataConstant* Direct(std::vector<uint32_t> ids, bool normalise)
    {
        BlendDirectDataConstant* data = Make<BlendDirectDataConstant>(records);
        data->m_ChildBlendEventIDs.Assign(ids.data(), (uint32_t)ids.size(), &records);
        data->m_NormalizeBlendValues = normalise;
        return data;
    }
    BlendTreeConstant* Tree(const std::vector<BlendTreeNodeConstant*>& nodes)
    {
        BlendTreeConstant* tree = Make<BlendTreeConstant>(records);
        // The tree links to the node records instead of copying them, so a test can still change a
        // node after this and see the change in the next evaluation.
        Point(tree->m_Nodes, nodes, records);
        return tree;
    }
    // Without a set and a lookup function there are no clip lengths, so the leaves and weights are
    // still right but the duration of a weighted tree comes out as 0.
    void Evaluate(const BlendTreeConstant& tree, const AnimationSet* set = nullptr, RuntimeClipOf clipOf = nullptr)
    {
        EvaluateBlendTree(tree, input, output, workspace, set, clipOf);
    }
    uint32_t LeafCount() const
    {
        uint32_t n = 0;
        // A clip ID of -1 ends the list, and a full list has no end mark, hence the capacity check
        // first. Entries behind the mark may be left from an earlier evaluation and mean nothing.
        while (n < output.m_LeafCapacity && leaves[n].clipID != -1)
            ++n;
        return n;
    }

    memory::KinetraAllocator heap{kMemAnimation};
    // Holds the nodes, blend data and trees of one test, so the pointers returned by the builders
    // are valid only as long as the fixture.
    ChainedAllocator records;
    ValueArrayConstant* constant;
    ValueArray* parameters;
    BlendTreeInput input;
    // The size must match the leaf capacity set in the constructor.
    LeafInfo leaves[8];
    BlendTreeOutput output;
    // The workspace receives bare pointers without lengths. The largest tree in these tests has
    // six nodes and five children, so 16 entries are enough; a bigger tree needs bigger arrays
    // here.
    float nodeWeights[16] = {};
    float childWeights[16] = {};
    float scratch[16] = {};
    float2 vectors[16];
    BlendTreeWorkspace workspace;
};

// The expected list sets how many weights are compared, so the weight array must be at least that
// long, and entries past it go unchecked.
void ExpectWeights(const std::vector<float>& expected, const float* weights, const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], weights[i], 1e-5f) << what << ", child " << i;
}

// The weight falls linearly with the distance to the neighbouring thresholds. For {-1, 0, 2} at 1
// the neighbours are 0 and 2, so each gets (2 - 1) / 2 = 0.5 and the child at -1 gets nothing.
// Outside the range the nearest end takes the full weight.
TEST(BlendTree, OneDimensionalWeightsInterpolateBetweenNeighboursAndClampOutside)
{
    struct Case
    {
        std::vector<float> thresholds;
        float value;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {{0, 1}, 0.25f, {0.75f, 0.25f}},
        {{0, 1}, -3.0f, {1.0f, 0.0f}},
        {{0, 1}, 7.0f, {0.0f, 1.0f}},
        {{-1, 0, 2}, 1.0f, {0.0f, 0.5f, 0.5f}},
        // Equal thresholds leave a zero denominator: both take the value.
        {{0.5f, 0.5f}, 0.5f, {1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        TreeFixture f;
        // The node only carries the thresholds, so its child list can stay empty: the weight
        // function is called on the data directly and takes the count from there.
        BlendTreeNodeConstant* node = f.Inner(kBlend1d, {});
        f.Thresholds(node, c.thresholds);
        float weights[4] = {};
        GetWeights1d(*node->m_Blend1dData.Get(), weights, c.value);
        ExpectWeights(c.weights, weights, "1D");
    }
}

TEST(BlendTree, SimpleDirectionalBlendsTheTwoSidesAroundTheCentre)
{
    TreeFixture f;
    Blend2dDataConstant* star = f.Positions(kBlend2dSimpleDirectional, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    float weights[5] = {};
    // The input is 0.5 × (1, 0) + 0.5 × (0, 1). The two sides already sum to 1, which leaves 0 for
    // the centre.
    GetWeightsSimpleDirectional(*star, weights, 0.5f, 0.5f);
    ExpectWeights({0.0f, 0.5f, 0.5f, 0.0f, 0.0f}, weights, "between right and up");
    GetWeightsSimpleDirectional(*star, weights, 0.0f, 0.0f);
    ExpectWeights({1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, weights, "at the centre");
    // The right child takes 0.25 and the centre receives the rest, 0.75.
    GetWeightsSimpleDirectional(*star, weights, 0.25f, 0.0f);
    ExpectWeights({0.75f, 0.25f, 0.0f, 0.0f, 0.0f}, weights, "towards the right");

    // At the origin no direction can be chosen, and without a centre child to take the weight all
    // four share it, 1/4 each.
    Blend2dDataConstant* ring = f.Positions(kBlend2dSimpleDirectional, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    GetWeightsSimpleDirectional(*ring, weights, 0.0f, 0.0f);
    ExpectWeights({0.25f, 0.25f, 0.25f, 0.25f}, weights, "no centre at the origin");

    Blend2dDataConstant* twoCentres = f.Positions(kBlend2dSimpleDirectional, {{0, 0}, {1, 0}, {0, 0}});
    // The array still holds 0.25 from the ring, so the zeros expected here also prove that the
    // function overwrites every child's weight.
    GetWeightsSimpleDirectional(*twoCentres, weights, 0.5f, 0.5f);
    ExpectWeights({0.0f, 0.0f, 0.0f}, weights, "two centres");
}

TEST(BlendTree, FreeformCartesianWeightsFallOffAlongEachPair)
{
    TreeFixture f;
    Blend2dDataConstant* pair = f.Positions(kBlend2dFreeformCartesian, {{-1, 0}, {1, 0}});
    // Pair tables are indexed count × i + j and hold the vector from child j to child i. Entry [2
    // × 1 + 0] is therefore (1, 0) - (-1, 0) = (2, 0), and its factor is one over the squared
    // length, 1/4.
    EXPECT_FLOAT_EQ(2.0f, pair->m_ChildPairVectors[2 * 1 + 0].x);
    EXPECT_FLOAT_EQ(0.25f, pair->m_ChildPairAvgMagInvs[2 * 1 + 0]);
    float weights[2] = {};
    GetWeightsFreeformCartesian(*pair, weights, f.vectors, 0.0f, 0.0f);
    ExpectWeights({0.5f, 0.5f}, weights, "midway");
    // A child's weight is 1 minus its offset to the input, projected on the pair vector and
    // scaled. For the first child that is 1 - (1.5 × 2) × 0.25 = 0.25, and for the second 1 -
    // (-0.5 × -2) × 0.25 = 0.75.
    GetWeightsFreeformCartesian(*pair, weights, f.vectors, 0.5f, 0.0f);
    ExpectWeights({0.25f, 0.75f}, weights, "nearer the second");
    // The first child's value is 1 - (4 × 2) × 0.25 = -1, which counts as 0, so the second keeps
    // the whole weight however far the input goes.
    GetWeightsFreeformCartesian(*pair, weights, f.vectors, 3.0f, 0.0f);
    ExpectWeights({0.0f, 1.0f}, weights, "beyond the second");

    // A lone band that excludes the input: every child shares equally.
    Blend2dDataConstant* excluded = f.Positions(kBlend2dFreeformCartesian, {{-1, 0}, {1, 0}});
    // With a factor of 10 the first child's projection becomes (1 × 2) × 10 = 20, far past 1, and
    // the second's is the same by symmetry. Both weights drop to 0, and a sum of 0 can't be
    // divided by.
    excluded->m_ChildPairAvgMagInvs[2 * 1 + 0] = 10.0f;
    excluded->m_ChildPairAvgMagInvs[2 * 0 + 1] = 10.0f;
    GetWeightsFreeformCartesian(*excluded, weights, f.vectors, 0.0f, 3.0f);
    ExpectWeights({0.5f, 0.5f}, weights, "sum of 0");
}

TEST(BlendTree, FreeformDirectionalGivesAChildItsOwnPosition)
{
    TreeFixture f;
    Blend2dDataConstant* star = f.Positions(kBlend2dFreeformDirectional, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    // In the directional tables x holds the angle between the pair instead of a distance: from
    // right (child 1) to up (child 2) is a quarter turn, pi / 2. The factor is one over the pair's
    // mean distance from the origin; centre and right average 0.5, which gives 2.
    EXPECT_NEAR(1.5707963f, star->m_ChildPairVectors[5 * 2 + 1].x, 1e-6f);
    EXPECT_FLOAT_EQ(2.0f, star->m_ChildPairAvgMagInvs[5 * 1 + 0]);
    float weights[5] = {};
    GetWeightsFreeformDirectional(*star, weights, f.scratch, f.vectors, 1.0f, 0.0f);
    ExpectWeights({0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, weights, "on the right child");
    GetWeightsFreeformDirectional(*star, weights, f.scratch, f.vectors, 0.0f, 0.0f);
    ExpectWeights({1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, weights, "on the centre");
    // On the diagonal only properties are checked, not exact weights: they sum to 1, the two
    // nearest sides are equal, and the right side outweighs the left, which faces away from the
    // input.
    GetWeightsFreeformDirectional(*star, weights, f.scratch, f.vectors, 0.7f, 0.7f);
    float sum = 0.0f;
    for (float w : weights)
        sum += w;
    EXPECT_NEAR(1.0f, sum, 1e-5f);
    EXPECT_NEAR(weights[1], weights[2], 1e-5f) << "symmetric between right and up";
    EXPECT_GT(weights[1], weights[3]);
}

// With normalising on, weights are divided by their sum only when it exceeds 1: 0.8 and 0.6 sum to
// 1.4 and become 0.571 and 0.429, while 0.5 and 0.25 stay as they are.
TEST(BlendTree, DirectWeightsClampAtZeroAndNormaliseAboveOne)
{
    struct Case
    {
        float a;
        float b;
        bool normalise;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {0.8f, 0.6f, true, {0.5714286f, 0.4285714f, 0.0f}},
        {0.8f, 0.6f, false, {0.8f, 0.6f, 0.0f}},
        {0.5f, 0.25f, true, {0.5f, 0.25f, 0.0f}},
        // The sum keeps the negative value: 1.6 - 0.4 stays at 1.2.
        {1.6f, -0.4f, true, {1.6f / 1.2f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TreeFixture f;
        f.Set(2, c.a);
        f.Set(3, c.b);
        // The third ID matches no parameter, so its child must get weight 0.
        BlendDirectDataConstant* data = f.Direct({kA, kB, 0xFFFFFFFFu}, c.normalise);
        // Starting from 9 shows that each weight is written, the one with the missing parameter
        // included.
        float weights[3] = {9, 9, 9};
        GetWeightsDirect(*data, f.input, weights);
        ExpectWeights(c.weights, weights, "direct");
    }
}

// Clip lengths for the tree tests: the entry's clip stands for its muscle
// clip.
const ClipMuscleConstant* MuscleOf(const AnimationClip* clip)
{
    // Undoes the cast made in TwoClipSet. It is valid only for entries filled there, because the
    // pointer never refers to a real AnimationClip.
    return reinterpret_cast<const ClipMuscleConstant*>(clip);
}

// Clip 0 lasts 2.0 - 0.5 = 1.5 s and clip 1 lasts 4 s. The set points at the entries and the
// entries at the clips inside this object, so it must stay in place while a tree is evaluated with
// it.
struct TwoClipSet
{
    TwoClipSet()
    {
        first.m_StartTime = 0.5f;
        first.m_StopTime = 2.0f;
        second.m_StopTime = 4.0f;
        entries[0].m_Clip = reinterpret_cast<AnimationClip*>(&first);
        entries[1].m_Clip = reinterpret_cast<AnimationClip*>(&second);
        set.m_ClipCount = 2;
        set.m_ClipArray = entries;
    }
    ClipMuscleConstant first;
    ClipMuscleConstant second;
    AnimationSetClip entries[2];
    AnimationSet set;
};

TEST(BlendTree, LeavesCarryTheirOrdinalAndWeightedDuration)
{
    TreeFixture f;
    TwoClipSet clips;
    BlendTreeNodeConstant* root = f.Inner(kBlend1d, {1, 2});
    f.Thresholds(root, {0, 1});
    BlendTreeNodeConstant* slow = f.Leaf(0, 2.0f);
    slow->m_Mirror = true;
    slow->m_CycleOffset = 0.25f;
    BlendTreeConstant* tree = f.Tree({root, slow, f.Leaf(1)});

    // At x = 0 the first child has the whole weight, so the list holds one leaf and the output
    // duration is that leaf's own.
    f.Set(0, 0.0f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    ASSERT_EQ(1u, f.LeafCount());
    EXPECT_FLOAT_EQ(1.0f, f.leaves[0].weight);
    EXPECT_EQ(0, f.leaves[0].clipID);
    EXPECT_FLOAT_EQ(0.5f, f.leaves[0].timeScale);
    EXPECT_TRUE(f.leaves[0].mirror);
    EXPECT_FLOAT_EQ(0.25f, f.leaves[0].cycleOffset);
    EXPECT_FLOAT_EQ(3.0f, f.output.m_Duration) << "a 1.5 s clip at duration factor 2";

    f.Set(0, 1.0f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    ASSERT_EQ(1u, f.LeafCount());
    EXPECT_EQ(1, f.leaves[0].clipID);
    // The input index counts leaves in tree order whether or not they have weight, so a clip keeps
    // its input while the weights change. The position in the list doesn't: this leaf is entry 0
    // with input 1.
    EXPECT_EQ(1, f.leaves[0].inputIndex) << "the unweighted first leaf still takes input 0";
    EXPECT_FLOAT_EQ(4.0f, f.output.m_Duration);

    f.Set(0, 0.25f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    ASSERT_EQ(2u, f.LeafCount());
    EXPECT_FLOAT_EQ(0.75f * 3.0f + 0.25f * 4.0f, f.output.m_Duration);

    // The evaluation before filled two entries, so this one has to put the end mark over the
    // second.
    f.Set(0, 0.0f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    EXPECT_EQ(1u, f.LeafCount()) << "the list ends after the one weighted leaf, whatever the last evaluation left behind it";
}

TEST(BlendTree, DurationIsDividedByAPartialWeightAndOneWithoutWeight)
{
    TreeFixture f;
    TwoClipSet clips;
    BlendTreeNodeConstant* root = f.Inner(kBlendDirect, {1, 2});
    root->m_BlendDirectData.Set(f.Direct({kA, kB}, false));
    BlendTreeConstant* tree = f.Tree({root, f.Leaf(0, 2.0f), f.Leaf(1)});

    // Only a is set. The test counts on b starting at 0 in a new value array, so the total weight
    // is a alone.
    f.Set(2, 0.25f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    EXPECT_FLOAT_EQ(3.0f, f.output.m_Duration) << "0.25 × 3 s over a total weight of 0.25";

    // With no weight at all there is nothing to divide by, so the duration falls back to 1 instead
    // of 0 / 0.
    f.Set(2, 0.0f);
    f.Evaluate(*tree, &clips.set, MuscleOf);
    EXPECT_EQ(0u, f.LeafCount());
    EXPECT_FLOAT_EQ(1.0f, f.output.m_Duration);

    f.Evaluate(*f.Tree({}), &clips.set, MuscleOf);
    EXPECT_FLOAT_EQ(1.0f, f.output.m_Duration) << "no nodes";

    f.Set(2, 1.0f);
    f.Evaluate(*tree);
    ASSERT_EQ(1u, f.LeafCount());
    EXPECT_FLOAT_EQ(0.0f, f.output.m_Duration) << "no clip length without the set";
}

TEST(BlendTree, AMissingBlendParameterLeavesEveryChildUnweighted)
{
    TreeFixture f;
    BlendTreeNodeConstant* root = f.Inner(kBlend2dFreeformCartesian, {1, 2});
    root->m_Blend2dData.Set(f.Positions(kBlend2dFreeformCartesian, {{-1, 0}, {1, 0}}));
    // Losing one of the two parameters is enough: the x value is still there, but no child gets
    // weight and the duration takes its fallback of 1.
    root->m_BlendEventYID = kMissing;
    BlendTreeConstant* tree = f.Tree({root, f.Leaf(0), f.Leaf(1)});
    f.Evaluate(*tree);
    EXPECT_EQ(0u, f.LeafCount());
    EXPECT_FLOAT_EQ(1.0f, f.output.m_Duration);

    root->m_BlendEventYID = kY;
    f.Evaluate(*tree);
    EXPECT_EQ(2u, f.LeafCount()) << "both children at input (0, 0)";
}

// At x = 0.5 the inner node and clip 0 get 0.5 each. The inner node reads a = 0.25 and splits its
// half into 0.5 × 0.75 = 0.375 and 0.5 × 0.25 = 0.125.
TEST(BlendTree, NestedTreesMultiplyWeightsDownTheNodes)
{
    TreeFixture f;
    BlendTreeNodeConstant* root = f.Inner(kBlend1d, {1, 2});
    f.Thresholds(root, {0, 1});
    BlendTreeNodeConstant* inner = f.Inner(kBlend1d, {3, 4});
    inner->m_BlendEventID = kA;
    f.Thresholds(inner, {0, 1});
    BlendTreeConstant* tree = f.Tree({root, inner, f.Leaf(0), f.Leaf(1), f.Leaf(2)});
    f.Set(0, 0.5f);
    f.Set(2, 0.25f);
    f.Evaluate(*tree);
    ASSERT_EQ(3u, f.LeafCount());
    // The leaves come out in node order: clip 0 is node 2, before the inner node's leaves at 3 and
    // 4.
    EXPECT_EQ(0, f.leaves[0].clipID);
    EXPECT_FLOAT_EQ(0.5f, f.leaves[0].weight);
    EXPECT_EQ(1, f.leaves[1].clipID);
    EXPECT_FLOAT_EQ(0.375f, f.leaves[1].weight);
    EXPECT_EQ(2, f.leaves[2].inputIndex);
    EXPECT_FLOAT_EQ(0.125f, f.leaves[2].weight);
}
}

namespace
{
// Stricter than ==, which takes 0 and -0 as equal and a NaN as unequal to itself. Reuse of kept
// leaves depends on this distinction.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameLeaves(const BlendTreeOutput& expected, const BlendTreeOutput& actual, const std::string& what)
{
    EXPECT_TRUE(SameBits(expected.m_Duration, actual.m_Duration))
        << what << ": duration " << expected.m_Duration << " vs " << actual.m_Duration;
    for (uint32_t l = 0; l < expected.m_LeafCapacity; ++l)
    {
        const LeafInfo& want = expected.m_Leaves[l];
        // Running out of capacity counts as an end as well, so a list with less room than the
        // expected one can match it without an end mark.
        const bool ended = l >= actual.m_LeafCapacity || actual.m_Leaves[l].clipID == -1;
        // ASSERT leaves the function on a mismatch, which keeps the code below from reading past
        // the end of the shorter list.
        ASSERT_EQ(want.clipID == -1, ended) << what << ": leaf " << l;
        // Both lists ended here, and what lies behind the end is left out of the comparison.
        if (want.clipID == -1)
            return;
        const LeafInfo& got = actual.m_Leaves[l];
        EXPECT_EQ(want.clipID, got.clipID) << what << ": leaf " << l;
        EXPECT_EQ(want.inputIndex, got.inputIndex) << what << ": leaf " << l;
        EXPECT_TRUE(SameBits(want.weight, got.weight)) << what << ": leaf " << l << " weight";
        EXPECT_TRUE(SameBits(want.timeScale, got.timeScale)) << what << ": leaf " << l;
        EXPECT_EQ(want.mirror, got.mirror) << what << ": leaf " << l;
        EXPECT_TRUE(SameBits(want.cycleOffset, got.cycleOffset)) << what << ": leaf " << l;
    }
}
}

// Over a run of parameter values (repeated, changed, 0 and -0) and a clip
// whose length changes on the way, the leaves read back for unchanged values
// are the leaves a new evaluation gives, and only trees of float-weighted
// inner nodes are kept.
TEST(BlendTree, KeptLeavesMatchANewEvaluationWhileTheirValuesStay)
{
    struct Case
    {
        const char* name;
        // The parameters the tree reads (1 x, 2 y, 4 a); 0 for a tree that
        // is never kept.
        uint32_t reads;
    };
    const Case cases[] = {{"one dimension", 1}, {"simple directional", 3}, {"freeform cartesian", 3}, {"freeform directional", 3},
        {"nested", 5}, {"direct", 0}, {"missing parameter", 0}};
    // x, y, a per step.
    const float steps[][3] = {{0.25f, 0.0f, 0.5f}, {0.25f, 0.0f, 0.5f}, {0.25f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.75f}, {0.0f, 0.5f, 0.75f},
        {-0.0f, 0.5f, 0.75f}, {-0.0f, -0.0f, 0.75f}, {-0.0f, -0.0f, 0.75f}, {1.5f, -0.5f, 0.0f}, {1.5f, -0.5f, 0.0f},
        {1.5f, -0.5f, 0.0f}, {0.6f, 0.3f, 1.0f}, {0.6f, 0.3f, 1.0f}};
    // Steps 8 to 10 hold the same values, but clip 0 grows from 1.5 s to 2.5 s before step 10.
    // That step still counts as a hit, so the leaves may be reused while the duration has to
    // follow the new length.
    const size_t stretch = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TreeFixture f;
        TwoClipSet clips;
        const std::string name = c.name;
        BlendTreeConstant* tree = nullptr;
        if (name == "one dimension")
        {
            BlendTreeNodeConstant* root = f.Inner(kBlend1d, {1, 2, 3});
            f.Thresholds(root, {0, 0.5f, 1});
            tree = f.Tree({root, f.Leaf(0, 2.0f), f.Leaf(1), f.Leaf(0)});
        }
        else if (name == "nested")
        {
            BlendTreeNodeConstant* root = f.Inner(kBlend1d, {1, 2});
            f.Thresholds(root, {0, 1});
            BlendTreeNodeConstant* inner = f.Inner(kBlend1d, {3, 4});
            inner->m_BlendEventID = kA;
            f.Thresholds(inner, {0, 1});
            tree = f.Tree({root, inner, f.Leaf(0), f.Leaf(1, 0.5f), f.Leaf(-1)});
        }
        else if (name == "direct")
        {
            BlendTreeNodeConstant* root = f.Inner(kBlendDirect, {1, 2});
            root->m_BlendDirectData.Set(f.Direct({kX, kA}, true));
            tree = f.Tree({root, f.Leaf(0), f.Leaf(1)});
        }
        else
        {
            // The missing-parameter case also lands here and takes the freeform cartesian type;
            // only its y ID differs.
            const uint32_t type = name == "simple directional" ? kBlend2dSimpleDirectional :
                name == "freeform directional" ? kBlend2dFreeformDirectional : kBlend2dFreeformCartesian;
            BlendTreeNodeConstant* root = f.Inner(type, {1, 2, 3, 4, 5});
            root->m_Blend2dData.Set(f.Positions(type, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}));
            if (name == "missing parameter")
                root->m_BlendEventYID = kMissing;
            tree = f.Tree({root, f.Leaf(0), f.Leaf(1), f.Leaf(0, 3.0f), f.Leaf(1), f.Leaf(0)});
        }

        KeptBlendTree kept;
        // The fallback evaluation writes to its own leaf array. Sharing the fixture's would
        // overwrite the reference result and compare it with itself.
        LeafInfo own[8];
        BlendTreeOutput fresh;
        fresh.m_Leaves = own;
        fresh.m_LeafCapacity = 8;
        uint32_t hits = 0;
        uint32_t expectedHits = 0;
        for (size_t s = 0; s < sizeof steps / sizeof steps[0]; ++s)
        {
            for (uint32_t p = 0; p < 3; ++p)
                f.Set(p, steps[s][p]);
            // The first step has nothing kept and can't hit. After that, comparing with the step
            // before is enough, because a miss always keeps the new leaves. Only parameters the
            // tree reads count: with x alone a change of y still hits, which gives 8 hits for the
            // one-dimensional tree and 6 for the two-dimensional ones. The step from 0 to -0 is a
            // change.
            bool unchanged = s > 0;
            for (uint32_t p = 0; p < 3; ++p)
                if ((c.reads & (1u << p)) != 0 && s > 0 && !SameBits(steps[s][p], steps[s - 1][p]))
                    unchanged = false;
            if (c.reads != 0 && unchanged)
                ++expectedHits;
            if (s == stretch)
                clips.first.m_StopTime = 3.0f;
            // The reference is evaluated anew at each step, after the values and the clip length
            // are set.
            f.Evaluate(*tree, &clips.set, MuscleOf);

            BlendTreeOutput read;
            if (ReadKeptBlendTree(kept, *tree, f.input, fresh.m_LeafCapacity, read, &clips.set, MuscleOf))
                ++hits;
            else
            {
                EvaluateBlendTree(*tree, f.input, fresh, f.workspace, &clips.set, MuscleOf);
                KeepBlendTree(kept, *tree, f.input, fresh);
                read = fresh;
            }
            ExpectSameLeaves(f.output, read, "step " + std::to_string(s));
        }
        // Without this count a cache that always missed would pass, since the fallback gives the
        // right leaves too.
        EXPECT_EQ(expectedHits, hits);
    }
}
