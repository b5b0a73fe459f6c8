#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"

// Blend tree evaluation: the parameters of one motion set turned into the
// weighted leaves a state's mixer plays, with the tree's duration.
// Thread safety: pure over its arguments; the output and workspace belong
// to the caller, sized once by the largest node count, so nothing here
// allocates.
namespace kinetra
{
enum BlendTreeType : uint32_t
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3,
    kBlendDirect = 4,
};

// The clip lengths a controller looked up, one slot per clip entry of its
// animation set: a slot whose clip is still the entry's clip answers without
// asking the animation module again. The owner empties the slots (clip null)
// whenever bound clips may have changed.
struct ClipLengthCache
{
    const AnimationClip** clips = nullptr;
    float* lengths = nullptr;
    uint32_t count = 0;
};

// Fills `output` with the leaves of weight above 0 (clip ID -1 ends the
// list) and the weighted duration. A leaf's clip length comes from
// `runtimeClip` of its animation-set entry (through `lengths` when given);
// 0 when either is missing.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const AnimationSet* set, RuntimeClipOf runtimeClip, ClipLengthCache* lengths = nullptr);

// A tree's weighted leaves kept with the parameter values they were weighted
// for. A player's trees mostly see the same values frame after frame: while
// the tree and those values stay, the leaves are read back instead of
// weighted again. Only trees whose inner nodes each read one or two float
// parameters are kept, up to kKeys values and kLeaves weighted leaves; the
// others are evaluated every time.
struct KeptBlendTree
{
    static constexpr uint32_t kKeys = 4;
    static constexpr uint32_t kLeaves = 7;
    const BlendTreeConstant* tree = nullptr;
    const ValueArrayConstant* values = nullptr;
    const ValueArray* parameters = nullptr;
    uint32_t capacity = 0;
    uint32_t keyCount = 0;
    uint32_t leafCount = 0;
    // Per read value its float slot and its bits when the leaves were kept.
    uint32_t slots[kKeys] = {};
    uint32_t keys[kKeys] = {};
    // Ends with clip ID -1 after the last kept leaf.
    LeafInfo leaves[kLeaves + 1];
    const BlendTreeNodeConstant* leafNodes[kLeaves] = {};
};

// When `kept` holds `tree` for the values `input` reads now and the same
// leaf capacity, points `output` at the kept leaves, works out the duration
// as EvaluateBlendTree does (clip lengths may have moved) and answers true.
bool ReadKeptBlendTree(KeptBlendTree& kept, const BlendTreeConstant& tree, const BlendTreeInput& input, uint32_t capacity,
    BlendTreeOutput& output, const AnimationSet* set, RuntimeClipOf runtimeClip, ClipLengthCache* lengths = nullptr);
// Keeps what EvaluateBlendTree just wrote to `output` for `tree` and
// `input`; a tree that cannot be kept leaves `kept` empty.
void KeepBlendTree(KeptBlendTree& kept, const BlendTreeConstant& tree, const BlendTreeInput& input, const BlendTreeOutput& output);

void GetWeights1d(const Blend1dDataConstant& data, float* childWeights, float value);
void GetWeightsSimpleDirectional(const Blend2dDataConstant& data, float* childWeights, float x, float y);
void GetWeightsFreeformDirectional(const Blend2dDataConstant& data, float* childWeights, float* angles, float2* childVectors,
    float x, float y);
void GetWeightsFreeformCartesian(const Blend2dDataConstant& data, float* childWeights, float2* childVectors, float x, float y);
// Dispatches on the node's blend type; a direct node's weights are only
// zeroed here, since they come from one parameter per child.
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
    float y);
// A direct node's child weights from the parameter array.
void GetWeightsDirect(const BlendDirectDataConstant& data, const BlendTreeInput& input, float* childWeights);
}

namespace kinetra
{
namespace memory
{
class Allocator;
}

// What the producer of a constant precomputes for a 2D node of `blendType`
// from its child positions: magnitudes, the pair vectors and inverse
// magnitudes at n·j + i for child i and neighbour j, and every other child
// as a neighbour. Cartesian pairs are p_j − p_i with 1 / |p_j − p_i|²;
// directional pairs are (signed angle from p_i to p_j, (|p_j| − |p_i|) · a)
// with a = 2 / (|p_i| + |p_j|). False when the allocator refuses.
bool FillBlend2dData(Blend2dDataConstant& data, const float2* positions, uint32_t count, uint32_t blendType,
    memory::Allocator& allocator);
}
