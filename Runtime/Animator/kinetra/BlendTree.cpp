/*
 * Turns animator parameters into a weighted list of clips and the blended duration of one cycle.
 * EvaluateBlendTree walks the flattened node array once from the root: each inner node's
 * parameters become child weights, which are multiplied down to the leaves. A caller can then pass
 * the result to KeepBlendTree, which stores the leaves with the bits of each float they depended
 * on, and ReadKeptBlendTree hands them back while those bits stay the same. FillBlend2dData
 * prepares, ahead of evaluation, the pair tables that both freeform weightings read. The inner
 * nodes of a walk share one workspace, so a node's child weights must be used before the next node
 * is evaluated.
 */
#include "Runtime/Animator/kinetra/BlendTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"

namespace kinetra
{
namespace
{
constexpr float kPi = 3.14159265358979f;

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

// The float slot of parameter `id` in the motion set's parameters, false
// when the set has no float of that name (its values and parameters given).
[[gnu::hot]]
bool FloatSlot(const BlendTreeInput& input, uint32_t id, uint32_t& slot)
{
    // Values and parameters are dereferenced unchecked here, so callers test both for null first.
    const int32_t record = LookupValueIndex(input.m_Values, id);
    if (record < 0)
        return false;
    const ValueConstant& constant = input.m_Values->m_ValueArray[(uint32_t)record];
    // The range check lets callers index the float array with the slot directly.
    if (constant.m_Type != kFloatType || constant.m_Index >= input.m_Parameters->m_FloatCount)
        return false;
    slot = constant.m_Index;
    return true;
}

// The float parameter `id` of the motion set, false when the set has no
// float of that name.
[[gnu::hot]]
bool ReadFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    if (input.m_Values == nullptr || input.m_Parameters == nullptr)
        return false;
    uint32_t slot = 0;
    if (!FloatSlot(input, id, slot))
        return false;
    value = input.m_Parameters->m_FloatValues.Get()[slot];
    return true;
}

// An exact test: it guards divisions by a length, and negative zero counts as the origin too.
bool IsOrigin(const float2& p)
{
    return p.x == 0.0f && p.y == 0.0f;
}

float Length(const float2& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y);
}

void Fill(float* weights, uint32_t count, float value)
{
    std::fill(weights, weights + count, value);
}

// The pair arrays hold one entry per ordered pair of children.
bool HasPairArrays(const Blend2dDataConstant& data, uint32_t n)
{
    // Widened to 64 bits so that a large child count cannot wrap the product and pass the size
    // checks below.
    const uint64_t pairs = (uint64_t)n * n;
    return data.m_ChildPairVectors.size() >= pairs && data.m_ChildPairAvgMagInvs.size() >= pairs &&
        data.m_ChildNeighborLists.size() >= n && data.m_ChildMagnitudes.size() >= n;
}

// The weights of the left and right neighbours of the input and the centre
// remainder c, from the triangle (centre, left, right).
void BlendBetweenSides(const float2& l, const float2& r, const float2& p, float& a, float& b, float& c)
{
    // Solves p = a l + b r by Cramer's rule. With l = (0, 1), r = (1, 0) and p = (0.25, 0.5), det
    // is -1, so a = 0.5, b = 0.25 and the centre keeps c = 0.25.
    const float det = l.x * r.y - l.y * r.x;
    a = (r.y * p.x - r.x * p.y) / det;
    b = (l.x * p.y - l.y * p.x) / det;
    c = 1.0f - a - b;
    // The input lies beyond the line through both sides: the centre gets nothing and the two are
    // scaled back to a sum of 1. For the same sides and p = (1, 1), a = b = 1 and c = -1 become
    // 0.5, 0.5 and 0.
    if (c < 0.0f)
    {
        const float sum = a + b;
        a /= sum;
        b /= sum;
        c = 0.0f;
    }
    else if (c > 1.0f)
    {
        // Here a + b is negative, so the input points away from the sides and the centre takes
        // everything.
        a = b = 0.0f;
        c = 1.0f;
    }
}

// Child i's weight from the bands it shares with its neighbours: the
// smallest band value, 0 once a band excludes the input (below 0, or at 0
// too when `zeroExcludes`). `band` gives the value for neighbour j and
// answers false to skip it.
template<class Band>
float BandWeight(const Blend2dDataConstant& data, uint32_t i, uint32_t n, float weight, bool zeroExcludes, Band band)
{
    const MotionNeighborList* neighbours = data.m_ChildNeighborLists[i];
    // A child without a neighbour list keeps its starting weight.
    const uint32_t count = neighbours != nullptr ? neighbours->m_Neighbors.size() : 0;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t j = neighbours->m_Neighbors[k];
        float h = 0.0f;
        // The band indexes the pair tables with j, so an index past the children must be dropped
        // before the call.
        if (j == i || j >= n || !band(j, h))
            continue;
        // The result is a minimum, so no later neighbour could raise it again.
        if (h < 0.0f || (zeroExcludes && h == 0.0f))
            return 0.0f;
        weight = std::min(weight, h);
    }
    return weight;
}

// Every band excluding the input leaves no child closer than another.
void NormaliseOrSpread(float* weights, uint32_t n, float sum)
{
    // Weights 0.5, 0.25 and 0 have the sum 0.75 and become 2/3, 1/3 and 0; with a sum of 0 each of
    // the three gets 1/3.
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / (float)n;
}

// Inlined: both the tree walk and the read of kept leaves call it per leaf.
[[gnu::hot, gnu::always_inline]]
inline float LeafClipLength(
    const BlendTreeNodeConstant& node, const AnimationSet* set, RuntimeClipOf runtimeClip, ClipLengthCache* lengths)
{
    // A clip ID is an index into the set's clip array. Anything that cannot be resolved counts as
    // length 0, so the leaf keeps its weight but adds nothing to the duration.
    if (set == nullptr || runtimeClip == nullptr || node.m_ClipID < 0 || (uint32_t)node.m_ClipID >= set->m_ClipCount)
        return 0.0f;
    const uint32_t entry = (uint32_t)node.m_ClipID;
    const AnimationClip* clip = set->m_ClipArray[entry].m_Clip;
    if (clip == nullptr)
        return 0.0f;
    // An entry past the cache's end is still measured, just not remembered.
    ClipLengthCache* cache = lengths != nullptr && entry < lengths->count ? lengths : nullptr;
    // The clip pointer is the key: when the set's entry is switched to another clip, the stored
    // length no longer matches and is measured again.
    if (cache != nullptr && cache->clips[entry] == clip)
        return cache->lengths[entry];
    const ClipMuscleConstant* muscle = runtimeClip(clip);
    // A clip without muscle data has length 0, and that answer is cached as well.
    const float length = muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
    if (cache != nullptr)
    {
        cache->clips[entry] = clip;
        cache->lengths[entry] = length;
    }
    return length;
}

// An inner node's weights for its children; a missing blend parameter
// leaves every child at 0.
[[gnu::hot]]
void InnerNodeChildWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, BlendTreeWorkspace& workspace)
{
    const uint32_t count = node.m_ChildIndices.size();
    // This array is reused by every inner node; EvaluateBlendTree multiplies the weights into the
    // children straight after the call.
    float* weights = workspace.m_ChildWeights;
    if (node.m_BlendType == kBlendDirect)
    {
        // GetWeightsDirect writes one weight per blend event ID, so children beyond those IDs, or
        // a node without direct data, rely on this zeroing.
        Fill(weights, count, 0.0f);
        if (const BlendDirectDataConstant* data = node.m_BlendDirectData.Get())
            GetWeightsDirect(*data, input, weights);
        return;
    }
    // A 1D node never reads its second parameter, and y stays 0.
    float x = 0.0f;
    float y = 0.0f;
    // ComputeBlendChildWeights zeroes the weights first itself.
    if (!ReadFloatParameter(input, node.m_BlendEventID, x) ||
        (node.m_BlendType != kBlend1d && !ReadFloatParameter(input, node.m_BlendEventYID, y)))
        return Fill(weights, count, 0.0f);
    ComputeBlendChildWeights(node, workspace, weights, x, y);
}
}

// Gives each child a tent-shaped weight that is 1 at its own threshold and falls to 0 at the next
// one on either side, which requires ascending thresholds. For thresholds 0, 1, 3 and value 1.5,
// child 0 gets 0, child 1 gets (1.5 - 3) / (1 - 3) = 0.75 and child 2 gets (1.5 - 1) / (3 - 1) =
// 0.25.
[[gnu::hot]]
void GetWeights1d(const Blend1dDataConstant& data, float* childWeights, float value)
{
    const uint32_t n = data.m_ChildThresholds.size();
    if (n == 0)
        return;
    const float* t = data.m_ChildThresholds.begin();
    // Past either end the value is held at the end threshold, so the outermost child plays alone
    // instead of being extrapolated.
    value = std::min(std::max(value, t[0]), t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        float neighbour;
        if (t[i] <= value)
        {
            if (i == n - 1)
            {
                childWeights[i] = 1.0f;
                continue;
            }
            neighbour = t[i + 1];
            // The value is already past the next threshold, so this child is not one of the two
            // around it.
            if (neighbour < value)
            {
                childWeights[i] = 0.0f;
                continue;
            }
        }
        else
        {
            if (i == 0)
            {
                childWeights[i] = 1.0f;
                continue;
            }
            neighbour = t[i - 1];
            if (value < neighbour)
            {
                childWeights[i] = 0.0f;
                continue;
            }
        }
        const float denominator = t[i] - neighbour;
        // Numerator and denominator share their sign on either side of the child, so one formula
        // serves both. Equal thresholds would divide by zero and take 1 instead.
        childWeights[i] = denominator == 0.0f ? 1.0f : (value - neighbour) / denominator;
    }
}

// Finds the child closest in direction on each side of the input, blends those two, and gives what
// is left to the child at the origin or, without one, evenly to all children.
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* childWeights, float x, float y)
{
    const uint32_t n = data.m_ChildPositions.size();
    const float2* positions = data.m_ChildPositions.begin();
    Fill(childWeights, n, 0.0f);
    if (n == 0)
        return;
    if (n == 1)
    {
        childWeights[0] = 1.0f;
        return;
    }
    int32_t centre = -1;
    for (uint32_t i = 0; i < n; ++i)
        if (IsOrigin(positions[i]))
        {
            // With two children at the origin the centre is ambiguous, and all weights stay 0.
            if (centre >= 0)
                return;
            centre = (int32_t)i;
        }
    const float2 p{x, y};
    // An input at the origin has no direction to compare, so the side search is skipped.
    if (IsOrigin(p))
    {
        if (centre >= 0)
            childWeights[centre] = 1.0f;
        else
            Fill(childWeights, n, 1.0f / (float)n);
        return;
    }
    // A side stays -1 when no child lies there, for example when all children are on the same side
    // of the input.
    int32_t left = -1;
    int32_t right = -1;
    float leftDot = -100000.0f;
    float rightDot = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if ((int32_t)i == centre)
            continue;
        // The centre is skipped above because its zero length could not be divided by.
        const float length = Length(positions[i]);
        const float2 d{positions[i].x / length, positions[i].y / length};
        const float cross = d.x * p.y - d.y * p.x;
        // With d of unit length this is the input's length times the cosine of the angle between
        // them, so the largest value marks the child nearest in direction, whatever its distance
        // from the origin.
        const float dot = d.x * p.x + d.y * p.y;
        // A child exactly in line with the input has a cross product of 0 and counts as right.
        int32_t& side = cross <= 0.0f ? right : left;
        float& best = cross <= 0.0f ? rightDot : leftDot;
        if (dot > best)
        {
            best = dot;
            side = (int32_t)i;
        }
    }
    // Unless both sides are found, the whole weight goes to the centre or is spread.
    float c = 1.0f;
    if (left >= 0 && right >= 0)
    {
        float a, b;
        BlendBetweenSides(positions[left], positions[right], p, a, b, c);
        childWeights[left] = a;
        childWeights[right] = b;
    }
    if (centre >= 0)
        childWeights[centre] = c;
    else
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] += c / (float)n;
}

// Projects the input onto the line from child i to each neighbour j; the band value is 1 at i and
// 0 at j, and the smallest one becomes the weight before normalising.
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* childWeights, float2* childVectors, float x, float y)
{
    const uint32_t n = data.m_ChildPositions.size();
    // Leaves the weights untouched; ComputeBlendChildWeights has zeroed them by then.
    if (n == 0 || !HasPairArrays(data, n))
        return;
    const float2* positions = data.m_ChildPositions.begin();
    for (uint32_t i = 0; i < n; ++i)
        childVectors[i] = float2{x - positions[i].x, y - positions[i].y};
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        childWeights[i] = BandWeight(data, i, n, 1.0f, false, [&](uint32_t j, float& h) {
            const float2& pv = data.m_ChildPairVectors[n * j + i];
            // Entry n * j + i holds the vector from i to j and its inverse squared length, as
            // FillBlend2dData lays them out. For i at (0, 0), j at (2, 0) and input (0.5, 0) this
            // gives 1 - 0.5 * 2 * 0.25 = 0.75, and the reverse pair gives 0.25. Coinciding
            // children have inverse 0, so h is 1 and does not limit.
            h = 1.0f - (childVectors[i].x * pv.x + childVectors[i].y * pv.y) * data.m_ChildPairAvgMagInvs[n * j + i];
            return true;
        });
        sum += childWeights[i];
    }
    NormaliseOrSpread(childWeights, n, sum);
}

// Works like the Cartesian version, but in a space of angle and relative magnitude, so that
// children are compared by direction and by speed instead of by plain distance.
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* childWeights, float* angles, float2* childVectors,
    float x, float y)
{
    const uint32_t n = data.m_ChildPositions.size();
    if (n == 0 || !HasPairArrays(data, n))
        return;
    const float2* positions = data.m_ChildPositions.begin();
    const float2 p{x, y};
    const float inputLength = Length(p);
    const bool inputAtOrigin = IsOrigin(p);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Without a direction on both ends there is no angle, and 0 stands in for it.
        angles[i] = 0.0f;
        if (!inputAtOrigin && !IsOrigin(positions[i]))
        {
            const float cosine = (positions[i].x * p.x + positions[i].y * p.y) / (Length(positions[i]) * inputLength);
            // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN.
            angles[i] = std::acos(std::min(std::max(cosine, -1.0f), 1.0f));
            // acos only covers 0 to pi; the cross product supplies the side, negative when the
            // input is clockwise of the child.
            if (positions[i].x * p.y - positions[i].y * p.x < 0.0f)
                angles[i] = -angles[i];
        }
        childVectors[i] = float2{angles[i], inputLength - data.m_ChildMagnitudes[i]};
    }
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The starting weight falls with the angle, from 1 in line with the input to 0.5 at a
        // right angle and 0 when opposite.
        childWeights[i] = BandWeight(data, i, n, 1.0f - std::fabs(angles[i]) / kPi, true, [&](uint32_t j, float& h) {
            const float2& pv = data.m_ChildPairVectors[n * j + i];
            // Scales the magnitude difference by the pair's average magnitude, the same scaling
            // PairFor applied to pv.y.
            const float m = childVectors[i].y * data.m_ChildPairAvgMagInvs[n * j + i];
            float a = angles[i];
            float px = pv.x;
            // A pair with a child at the origin has no stored angle, so the angle of the other
            // child to the input takes its place in the denominator.
            if (IsOrigin(positions[i]))
                px = angles[j];
            if (IsOrigin(positions[j]))
                px = a = angles[i];
            // Covers children in the same direction and pairs with an origin child: only the
            // magnitudes then decide the numerator.
            if (pv.x == 0.0f)
                a = 0.0f;
            // Makes the angle term cover the pair's whole angle. Two children of equal magnitude
            // in different directions then get h = 0 and exclude each other, while a child at the
            // origin keeps weight 1.
            if (inputAtOrigin)
                a = pv.x;
            const float denominator = px * px + pv.y * pv.y;
            // The pair differs in neither angle nor magnitude, so its band has no width and is
            // skipped.
            if (denominator == 0.0f)
                return false;
            // For children (0, 1) and (1, 0) and a unit input halfway between them, a is half of
            // px and pv.y is 0, so each gets h = 0.5; that is below the starting weight of 0.75
            // and wins.
            h = 1.0f - (a * px + pv.y * m) / denominator;
            return true;
        });
        sum += childWeights[i];
    }
    NormaliseOrSpread(childWeights, n, sum);
}

void GetWeightsDirect(const BlendDirectDataConstant& data, const BlendTreeInput& input, float* childWeights)
{
    const uint32_t n = data.m_ChildBlendEventIDs.size();
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        float value = 0.0f;
        const uint32_t id = data.m_ChildBlendEventIDs[i];
        // An ID of 0xFFFFFFFF is never looked up, and like a missing parameter it gives weight 0.
        if (id == 0xFFFFFFFFu || !ReadFloatParameter(input, id, value))
            value = 0.0f;
        sum += value;
        childWeights[i] = std::max(value, 0.0f);
    }
    // Only sums above 1 are scaled: 1 and 1 become 0.5 each, while 0.25 and 0.5 stay as they are.
    if (data.m_NormalizeBlendValues && sum > 1.0f)
        for (uint32_t i = 0; i < n; ++i)
            childWeights[i] /= sum;
}

[[gnu::hot]]
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
    float y)
{
    // The weighting functions may return without writing, and an unknown type or missing data
    // calls none of them; each such case must leave zeros, not the previous node's weights.
    Fill(childWeights, node.m_ChildIndices.size(), 0.0f);
    switch (node.m_BlendType)
    {
        case kBlend1d:
            if (const Blend1dDataConstant* data = node.m_Blend1dData.Get())
                GetWeights1d(*data, childWeights, x);
            break;
        case kBlend2dSimpleDirectional:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsSimpleDirectional(*data, childWeights, x, y);
            break;
        case kBlend2dFreeformDirectional:
            // The freeform cases need scratch room for one entry per child in the workspace.
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsFreeformDirectional(*data, childWeights, workspace.m_NodeScratch, workspace.m_ChildVectors, x, y);
            break;
        case kBlend2dFreeformCartesian:
            if (const Blend2dDataConstant* data = node.m_Blend2dData.Get())
                GetWeightsFreeformCartesian(*data, childWeights, workspace.m_ChildVectors, x, y);
            break;
        default:
            break;
    }
}

[[gnu::hot]]
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const AnimationSet* set, RuntimeClipOf runtimeClip, ClipLengthCache* lengths)
{
    output.m_Duration = 0.0f;
    LeafInfo* leaves = output.m_Leaves;
    const uint32_t capacity = output.m_LeafCapacity;
    const uint32_t nodeCount = tree.m_Nodes.size();
    if (nodeCount == 0)
    {
        // An empty tree gives an ended list and a duration of 1, so the duration is not 0.
        if (capacity > 0)
            leaves[0].clipID = -1;
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    Fill(nodeWeights, nodeCount, 0.0f);
    // The root carries the full weight; every other node stays at 0 until its parent passes a
    // share down.
    nodeWeights[0] = 1.0f;
    float totalWeight = 0.0f;
    float duration = 0.0f;
    uint32_t leafOrdinal = 0;
    uint32_t leafCount = 0;
    // One forward pass is enough because a parent's index is lower than its children's, so a
    // node's weight is final when it is reached.
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_Nodes[i];
        const float weight = nodeWeights[i];
        const uint32_t childCount = node.m_ChildIndices.size();
        if (childCount > 0)
        {
            InnerNodeChildWeights(node, input, workspace);
            const uint32_t* children = node.m_ChildIndices.begin();
            const float* childWeights = workspace.m_ChildWeights;
            for (uint32_t c = 0; c < childCount; ++c)
            {
                const uint32_t child = children[c];
                // Children come after their parent: anything else would be
                // weighted after it was visited.
                if (child > i && child < nodeCount)
                    nodeWeights[child] = childWeights[c] * weight;
            }
            continue;
        }
        // Counted before the leaf can be skipped, so a leaf's input index depends on the tree
        // alone: if only the third leaf has weight, it is written first in the list with index 2.
        const uint32_t ordinal = leafOrdinal++;
        // Leaves beyond the capacity are dropped and do not count towards the duration either.
        if (weight <= 0.0f || node.m_ClipID < 0 || leafCount >= capacity)
            continue;
        LeafInfo& leaf = leaves[leafCount++];
        leaf.weight = weight;
        leaf.clipID = node.m_ClipID;
        // A node duration of 2 plays the clip at 0.5; 0 would divide by zero and plays at normal
        // speed.
        leaf.timeScale = node.m_Duration == 0.0f ? 1.0f : 1.0f / node.m_Duration;
        leaf.mirror = node.m_Mirror;
        leaf.cycleOffset = node.m_CycleOffset;
        leaf.inputIndex = (int32_t)ordinal;
        // The absolute value keeps a negative node duration from shortening the blend.
        duration += weight * std::fabs(LeafClipLength(node, set, runtimeClip, lengths) * node.m_Duration);
        totalWeight += weight;
    }
    // Clip ID -1 ends the list: the entries after it are never read.
    if (leafCount < capacity)
        leaves[leafCount].clipID = -1;
    // Weights below 1 are averaged out: a single leaf of length 2 at weight 0.5 sums to 1, and 1 /
    // 0.5 restores 2. Above 1 the plain weighted sum is kept.
    if (totalWeight == 0.0f)
        duration = 1.0f;
    else if (totalWeight < 1.0f)
        duration /= totalWeight;
    output.m_Duration = duration;
}
}

namespace kinetra
{
[[gnu::hot]]
bool ReadKeptBlendTree(KeptBlendTree& kept, const BlendTreeConstant& tree, const BlendTreeInput& input, uint32_t capacity,
    BlendTreeOutput& output, const AnimationSet* set, RuntimeClipOf runtimeClip, ClipLengthCache* lengths)
{
    // A null tree marks an empty record and never matches. A match also means the parameters are
    // not null, since KeepBlendTree stores nothing without them, so they can be read below.
    if (kept.tree != &tree || kept.values != input.m_Values || kept.parameters != input.m_Parameters || kept.capacity != capacity)
        return false;
    const uint32_t floatCount = input.m_Parameters->m_FloatCount;
    const float* floats = input.m_Parameters->m_FloatValues.Get();
    // Bits, not values: -0 and 0 (and NaNs) may weight a tree differently.
    for (uint32_t k = 0; k < kept.keyCount; ++k)
        if (kept.slots[k] >= floatCount || std::bit_cast<uint32_t>(floats[kept.slots[k]]) != kept.keys[k])
            return false;
    // Only the weights are kept. Clip lengths can change while the parameters do not, so the
    // duration is summed again, and its formula must stay the same as in EvaluateBlendTree.
    float totalWeight = 0.0f;
    float duration = 0.0f;
    for (uint32_t l = 0; l < kept.leafCount; ++l)
    {
        const BlendTreeNodeConstant& node = *kept.leafNodes[l];
        const float weight = kept.leaves[l].weight;
        duration += weight * std::fabs(LeafClipLength(node, set, runtimeClip, lengths) * node.m_Duration);
        totalWeight += weight;
    }
    if (totalWeight == 0.0f)
        duration = 1.0f;
    else if (totalWeight < 1.0f)
        duration /= totalWeight;
    // The output now points into the kept record, which must stay alive and unchanged while the
    // leaves are read.
    output.m_Leaves = kept.leaves;
    // The extra entry is the closing clip ID of -1; a list that filled the whole capacity has none
    // within it.
    output.m_LeafCapacity = std::min(capacity, kept.leafCount + 1);
    output.m_Duration = duration;
    return true;
}

// Expects the output that EvaluateBlendTree wrote for this same tree and input; it repeats that
// walk to pair each written leaf with its node and to collect the parameters read.
void KeepBlendTree(KeptBlendTree& kept, const BlendTreeConstant& tree, const BlendTreeInput& input, const BlendTreeOutput& output)
{
    // Cleared first, so that each early return below leaves a record that ReadKeptBlendTree
    // refuses.
    kept.tree = nullptr;
    const uint32_t nodeCount = tree.m_Nodes.size();
    if (nodeCount == 0 || input.m_Values == nullptr || input.m_Parameters == nullptr)
        return;
    uint32_t keyCount = 0;
    uint32_t leafCount = 0;
    uint32_t ordinal = 0;
    const float* floats = input.m_Parameters->m_FloatValues.Get();
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_Nodes[i];
        if (node.m_ChildIndices.size() == 0)
        {
            // Must count leaves exactly as EvaluateBlendTree does, because the input index is what
            // identifies a written leaf.
            const uint32_t leaf = ordinal++;
            if (leafCount < output.m_LeafCapacity && output.m_Leaves[leafCount].clipID != -1 &&
                output.m_Leaves[leafCount].inputIndex == (int32_t)leaf)
            {
                if (leafCount >= KeptBlendTree::kLeaves)
                    return;
                kept.leaves[leafCount] = output.m_Leaves[leafCount];
                // Points into the tree, which therefore has to outlive the kept record.
                kept.leafNodes[leafCount] = &node;
                ++leafCount;
            }
            continue;
        }
        // A direct node reads a parameter per child; a node whose parameter
        // is missing is rare: neither is kept.
        if (node.m_BlendType == kBlendDirect)
            return;
        // Inner nodes of zero weight are included, and a parameter used by two nodes takes two
        // keys.
        const uint32_t reads = node.m_BlendType == kBlend1d ? 1 : 2;
        for (uint32_t r = 0; r < reads; ++r)
        {
            uint32_t slot = 0;
            // Running out of key slots gives up on the whole tree: a partial key would miss
            // changes in the parameters left out.
            if (keyCount >= KeptBlendTree::kKeys || !FloatSlot(input, r == 0 ? node.m_BlendEventID : node.m_BlendEventYID, slot))
                return;
            kept.slots[keyCount] = slot;
            kept.keys[keyCount] = std::bit_cast<uint32_t>(floats[slot]);
            ++keyCount;
        }
    }
    // Every written leaf must have been matched to its node.
    if (leafCount < output.m_LeafCapacity && output.m_Leaves[leafCount].clipID != -1)
        return;
    // The leaf count may equal kLeaves here, so the array needs one entry more than that.
    kept.leaves[leafCount].clipID = -1;
    kept.keyCount = keyCount;
    kept.leafCount = leafCount;
    kept.capacity = output.m_LeafCapacity;
    kept.values = input.m_Values;
    kept.parameters = input.m_Parameters;
    // Set last, as it is what makes the record valid.
    kept.tree = &tree;
}

namespace
{
// Working arrays, released on return; the arrays that stay in the data come from the caller's
// allocator.
template<class T>
using BuildVector = std::vector<T, stl_allocator<T, kMemAnimation>>;

// Gives the step from one child to another in the space its blend type measures in. Directional
// example: from (0, 1) to (3, 0) the angle is -pi/2, the inverse is 2 / (1 + 3) = 0.5 and the
// magnitude part is (3 - 1) * 0.5 = 1.
void PairFor(uint32_t blendType, const float2& from, const float2& to, float2& vector, float& inverse)
{
    if (blendType == kBlend2dFreeformCartesian)
    {
        vector = float2{to.x - from.x, to.y - from.y};
        const float squared = vector.x * vector.x + vector.y * vector.y;
        // Children at the same place get 0 instead of a division by zero.
        inverse = squared > 0.0f ? 1.0f / squared : 0.0f;
        return;
    }
    const float fromLength = Length(from);
    const float toLength = Length(to);
    const bool either = IsOrigin(from) || IsOrigin(to);
    // The signed angle, positive when `to` is counterclockwise of `from`.
    const float angle = either ? 0.0f : std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
    inverse = fromLength + toLength > 0.0f ? 2.0f / (fromLength + toLength) : 0.0f;
    vector = float2{angle, (toLength - fromLength) * inverse};
}
}

// Copies the positions and derives the tables that HasPairArrays asks for. The blend type must be
// the one the node is evaluated with, since it decides what a pair vector means. A false return
// can leave the data partly filled.
bool FillBlend2dData(Blend2dDataConstant& data, const float2* positions, uint32_t count, uint32_t blendType,
    memory::Allocator& allocator)
{
    BuildVector<float> magnitudes(count);
    BuildVector<float2> pairs((size_t)count * count);
    BuildVector<float> inverses((size_t)count * count, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        magnitudes[i] = Length(positions[i]);
        for (uint32_t j = 0; j < count; ++j)
            if (j != i)
                PairFor(blendType, positions[i], positions[j], pairs[(size_t)count * j + i], inverses[(size_t)count * j + i]);
    }
    if (!data.m_ChildPositions.Assign(positions, count, &allocator) || !data.m_ChildMagnitudes.Assign(magnitudes.data(), count, &allocator) ||
        !data.m_ChildPairVectors.Assign(pairs.data(), count * count, &allocator) ||
        !data.m_ChildPairAvgMagInvs.Assign(inverses.data(), count * count, &allocator))
        return false;
    OffsetPtr<MotionNeighborList>* lists = NewRecordArray<OffsetPtr<MotionNeighborList>>(count, allocator);
    if (count > 0 && (lists == nullptr || !data.m_ChildNeighborLists.m_Data.Set(lists)))
        return false;
    // Set only once the array is in place, so a failure above does not leave a count without
    // lists.
    data.m_ChildNeighborLists.m_Count = count;
    BuildVector<uint32_t> neighbours;
    for (uint32_t i = 0; i < count; ++i)
    {
        MotionNeighborList* list = NewRecord<MotionNeighborList>(allocator, 4);
        if (list == nullptr || !lists[i].Set(list))
            return false;
        neighbours.clear();
        // Every other child is listed as a neighbour, so no band that could limit a child is left
        // out.
        for (uint32_t j = 0; j < count; ++j)
            if (j != i)
                neighbours.push_back(j);
        if (!list->m_Neighbors.Assign(neighbours.data(), (uint32_t)neighbours.size(), &allocator))
            return false;
    }
    return true;
}
}
