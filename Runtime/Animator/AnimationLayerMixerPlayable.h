#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"
#include "Runtime/Animator/kinetra/ClipValues.h"

class AnimationClipPlayable;
class AnimationMixerPlayable;

// How one input of a layer mixer is laid over the layers below it.
struct LayerSettings
{
    // The layer contributes root motion.
    uint8_t rootMotion = 0;
    uint8_t additive = 0;
    const kinetra::ValueArrayMask* valueMask = nullptr;
    // Null stands for the evaluation input's mask.
    const kinetra::HumanPoseMask* humanMask = nullptr;
};

// What a layer mixer's evaluation comes to while each of its layers ends in
// a mixer over clips that write values only, gathered in one record: the
// layers' kept outputs, weights and modes and every weighted clip's blend
// source side by side. An evaluation from it reads this record and the
// blended data alone, instead of a line or two of every node down the
// layers. Made by PlanClipLayers; it stands while the tree generation, the
// writes from outside the steps (Playable::GetOutsideWrites) and the
// evaluation constant it was made for do. A step that left every tree
// weight as it was writes its times and layer weights anew
// (RefreshClipLayerPlan); an evaluation uses them once.
struct ClipLayerPlan
{
    static constexpr uint32_t kLayers = 4;
    static constexpr uint32_t kSources = 8;
    struct Layer
    {
        // The kept layer output's arrays, not the output: an evaluation
        // from the plan reads nothing else of it, and the output's own line
        // would come cold for every layer of every controller.
        kinetra::ValueArray* values;
        kinetra::ValueArrayMask* mask;
        const kinetra::ValueArrayMask* valueMask;
        float weight;
        uint8_t additive;
        uint8_t firstSource;
        uint8_t sourceCount;
    };
    // A weighted clip: its blend source with its own samples, and the clip
    // the step reads its time from, on one line.
    struct Leaf
    {
        kinetra::ClipBlendSource source;
        const AnimationClipPlayable* clip;
    };
    bool ready = false;
    // The times and layer weights are the last step's, not yet evaluated.
    bool fresh = false;
    uint8_t layerCount = 0;
    uint8_t sourceCount = 0;
    uint32_t treeGeneration = 0;
    uint32_t outsideWrites = 0;
    // Evaluations made from the plan, over its lifetime.
    uint32_t evaluations = 0;
    int32_t objectReferenceEntrySize = 0;
    // Bit s: source s samples into the thread's shared samples, of which
    // the plan's clips need `sharedCurves`.
    uint32_t sharedSources = 0;
    uint32_t sharedCurves = 0;
    const kinetra::ValueArrayConstant* values = nullptr;
    const kinetra::ValueArray* defaults = nullptr;
    // The layer mixer's own weights, summed in by a thread without shared
    // ones (SharedBlendWeights).
    kinetra::ValueArrayWeight* weights = nullptr;
    Layer layers[kLayers];
    alignas(64) Leaf leaves[kSources];
};
static_assert(sizeof(ClipLayerPlan::Leaf) == 64, "a planned clip takes one cache line");

// Layers stacked in input order, each overriding or adding over those below
// it, masked by its settings. While "keep layer outputs" is set each layer
// evaluates into an output of its own, kept between evaluations: layers
// above the first fill what their clips leave from layer 0's result.
class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable();

    // Keeps one settings record per input; new records start cleared.
    bool SetInput(Playable* source, int port) override;
    bool Bind(const kinetra::PlayableEvaluationConstant& bindings) override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;

    // Null outside the inputs.
    const LayerSettings* GetLayerSettings(int index) const;
    LayerSettings* EditLayerSettings(int index);
    void SetKeepLayerOutputs(bool keep)
    {
        m_KeepLayerOutputs = keep ? 1 : 0;
        NoteTreeChange();
    }
    bool KeepsLayerOutputs() const { return m_KeepLayerOutputs != 0; }
    // Null unless kept and bound.
    const kinetra::PlayableEvaluationOutput* GetLayerOutput(int index) const;

    // Makes `plan` for evaluations with `constant`, from the times and
    // weights as they stand (fresh); false, the plan not ready, where a
    // layer is not a mixer over clips the plan can hold.
    bool PlanClipLayers(const kinetra::PlayableEvaluationConstant& constant, ClipLayerPlan& plan);
    // After a step that wrote no tree weight: the plan's clip times and
    // layer weights and modes as the step left them, fresh; a plan that no
    // longer stands is dropped instead.
    void RefreshClipLayerPlan(ClipLayerPlan& plan) const;
    // The plan's clip times alone, fresh: after a step that found the
    // layers' weights and modes as a standing plan holds them and so wrote
    // none of them.
    static void RefreshClipLayerTimes(ClipLayerPlan& plan);
    // Whether a fresh `plan` gives what Evaluate with `constant` would.
    static bool PlanServes(const ClipLayerPlan& plan, const kinetra::PlayableEvaluationConstant& constant)
    {
        return plan.fresh && plan.ready && plan.treeGeneration == GetTreeGeneration() && plan.outsideWrites == GetOutsideWrites() &&
            plan.values == constant.m_Values && plan.defaults == constant.m_DefaultValues &&
            plan.objectReferenceEntrySize == constant.m_ObjectReferenceEntrySize && constant.m_Humanoid == 0 && constant.m_RootMotion == 0;
    }
    // What Evaluate writes, from a plan that serves; the plan is no longer
    // fresh.
    static void EvaluatePlan(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        ClipLayerPlan& plan, kinetra::PlayableEvaluationOutput& output);

protected:
    void FreeBoundMemory() override;

private:
    kinetra::PlayableEvaluationInput LayerInput(const kinetra::PlayableEvaluationInput& input, const LayerSettings& layer) const;
    void EvaluateSingleLayer(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output);
    // The layers' mixers of clips sum in the layer mixer's own weights,
    // made at bind for the values bound (null otherwise); the shared samples
    // are asked for once an evaluation.
    struct ClipSums;
    void BlendLayer(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input, int index, float w,
        kinetra::PlayableEvaluationOutput& layerOutput, kinetra::PlayableEvaluationOutput& output, ClipSums& sums);
    // Down the mixers that pass one input on from `node`: the node the
    // layer evaluates, and the mixer when it is one over clips that write
    // values only (else null).
    static AnimationMixerPlayable* DescendToClips(AnimationPlayable*& node, const kinetra::PlayableEvaluationConstant& constant,
        const kinetra::PlayableEvaluationInput& layerInput);
    // A layer's result, masked, laid over the layers below it.
    static void LayOver(const kinetra::PlayableEvaluationConstant& constant, const kinetra::ValueArrayMask* valueMask, bool additive, float w,
        kinetra::ValueArray& layerValues, kinetra::ValueArrayMask& layerMask, kinetra::PlayableEvaluationOutput& output);
    kinetra::ValueArrayWeight* WeightsFor(const kinetra::PlayableEvaluationConstant& constant) const
    {
        return m_Weights != nullptr && m_WeightsValues == constant.m_Values ? m_Weights : nullptr;
    }

    dynamic_array<kinetra::PlayableEvaluationOutput*> m_LayerOutputs;
    dynamic_array<LayerSettings> m_LayerSettings;
    EvaluationScratch m_Scratch;
    kinetra::ValueArrayWeight* m_Weights = nullptr;
    const kinetra::ValueArrayConstant* m_WeightsValues = nullptr;
    uint8_t m_KeepLayerOutputs;
};
