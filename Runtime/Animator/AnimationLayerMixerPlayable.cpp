#include "Runtime/Animator/AnimationLayerMixerPlayable.h"

#include <algorithm>

#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Animator/kinetra/Human.h"
#include "Runtime/Animator/kinetra/PoseBlend.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

using namespace kinetra;

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
    : m_LayerOutputs(kMemDynamicArray), m_LayerSettings(kMemDynamicArray), m_KeepLayerOutputs(1)
{
}

bool AnimationLayerMixerPlayable::SetInput(Playable* source, int port)
{
    const bool connected = AnimationPlayable::SetInput(source, port);
    if (connected)
        m_LayerSettings.resize_initialized((size_t)GetInputCount(), LayerSettings());
    return connected;
}

const LayerSettings* AnimationLayerMixerPlayable::GetLayerSettings(int index) const
{
    return index >= 0 && (size_t)index < m_LayerSettings.size() ? &m_LayerSettings[index] : nullptr;
}

[[gnu::hot]]
LayerSettings* AnimationLayerMixerPlayable::EditLayerSettings(int index)
{
    return index >= 0 && (size_t)index < m_LayerSettings.size() ? &m_LayerSettings[index] : nullptr;
}

const PlayableEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(int index) const
{
    return index >= 0 && (size_t)index < m_LayerOutputs.size() ? m_LayerOutputs[index] : nullptr;
}

bool AnimationLayerMixerPlayable::Bind(const PlayableEvaluationConstant& bindings)
{
    if (!IsBound() && m_KeepLayerOutputs != 0 && m_LayerOutputs.size() != (size_t)GetInputCount())
    {
        FreeBoundMemory();
        for (int i = 0; i < GetInputCount(); ++i)
        {
            // Blended into by every evaluation of the layers: in one block.
            PlayableEvaluationOutput* output = CreateEvaluationOutputInOneBlock(bindings.m_Values, bindings.m_RootMotion != 0,
                bindings.m_Humanoid != 0, bindings.m_SinglePose != 0, GetAllocator());
            if (output == nullptr)
            {
                // Without every layer's output none is kept: the layers
                // then share one temporary output.
                FreeBoundMemory();
                break;
            }
            if (bindings.m_DefaultValues != nullptr)
                CopyValueArray(*bindings.m_DefaultValues, *output->m_Values);
            m_LayerOutputs.push_back(output);
        }
    }
    // Layers without outputs of their own share one scratch output, kept
    // while bound; without it each evaluation makes its own.
    if (!IsBound() && m_LayerOutputs.empty())
        m_Scratch.Make(bindings, false, GetAllocator());
    // The sums of the layers' mixers of clips: found with the layer mixer,
    // not looked up each frame. Without them those mixers sum in their own.
    if (!IsBound() && m_Weights == nullptr)
    {
        m_Weights = CreateValueArrayWeight(bindings.m_Values, GetAllocator());
        m_WeightsValues = m_Weights != nullptr ? bindings.m_Values : nullptr;
    }
    return AnimationPlayable::Bind(bindings);
}

void AnimationLayerMixerPlayable::FreeBoundMemory()
{
    m_Scratch.Free(GetAllocator());
    DestroyValueArrayWeight(m_Weights, GetAllocator());
    m_Weights = nullptr;
    m_WeightsValues = nullptr;
    for (PlayableEvaluationOutput* output : m_LayerOutputs)
        DestroyEvaluationOutputInOneBlock(output, GetAllocator());
    m_LayerOutputs.clear();
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

[[gnu::hot]]
PlayableEvaluationInput AnimationLayerMixerPlayable::LayerInput(const PlayableEvaluationInput& input, const LayerSettings& layer) const
{
    PlayableEvaluationInput copy = input;
    copy.m_Additive = layer.additive;
    copy.m_HumanMask = layer.humanMask != nullptr ? layer.humanMask : input.m_HumanMask;
    const bool kept = m_KeepLayerOutputs != 0 && !m_LayerOutputs.empty() && m_LayerOutputs[0] != nullptr;
    copy.m_DefaultValues = kept ? m_LayerOutputs[0]->m_Values : nullptr;
    return copy;
}

void AnimationLayerMixerPlayable::EvaluateSingleLayer(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    AnimationPlayable* layerPlayable = GetAnimationInput(0);
    const LayerSettings& layer = m_LayerSettings[0];
    const PlayableEvaluationInput layerInput = LayerInput(input, layer);
    if (layerPlayable != nullptr)
        layerPlayable->Evaluate(constant, layerInput, output);
    PlayableEvaluationOutput& out = **output;
    if (layer.valueMask != nullptr)
        AndValueArrayMask(*out.m_Mask, *layer.valueMask);
    const HumanPoseMask& mask = InputHumanMask(layerInput);
    if (constant.m_Humanoid && out.m_Pose != nullptr)
        ApplyHumanPoseMask(*out.m_Pose, mask);
    if (m_KeepLayerOutputs != 0 && !m_LayerOutputs.empty() && m_LayerOutputs[0] != nullptr)
        CopyEvaluationOutput(out, *m_LayerOutputs[0], constant.m_RootMotion != 0, constant.m_Humanoid != 0, mask);
}

namespace
{
// A layer's mask without the finger bits of hands the avatar lacks.
HumanPoseMask HandMask(const PlayableEvaluationConstant& constant, const HumanPoseMask& mask)
{
    HumanPoseMask copy = mask;
    const Human* human = constant.m_AvatarConstant != nullptr ? constant.m_AvatarConstant->m_Human.Get() : nullptr;
    if (human == nullptr || !human->m_HasLeftHand)
        SetHumanPoseMaskBit(copy, kMaskLeftFingersBit, false);
    if (human == nullptr || !human->m_HasRightHand)
        SetHumanPoseMaskBit(copy, kMaskRightFingersBit, false);
    return copy;
}
}

// What the layers' mixers of clips share in one evaluation: the layer
// mixer's weights, else the asking mixer's own, and the thread's shared
// samples, grown as a mixer needs more.
struct AnimationLayerMixerPlayable::ClipSums
{
    ValueArrayWeight* WeightsFor(const AnimationMixerPlayable& mixer, const PlayableEvaluationConstant& constant) const
    {
        if (weights != nullptr)
            return weights;
        return mixer.GetScratch().Fits(constant, true) ? mixer.GetScratch().weights : nullptr;
    }

    ClipOutput* SamplesFor(const AnimationMixerPlayable& mixer)
    {
        const uint32_t needed = mixer.SharedCurveCount();
        if (needed > curves)
        {
            samples = AnimationClipPlayable::SharedSamples(needed);
            curves = samples != nullptr ? needed : 0;
        }
        return samples;
    }

    ValueArrayWeight* weights = nullptr;
    ClipOutput* samples = nullptr;
    uint32_t curves = 0;
};

[[gnu::hot]]
AnimationMixerPlayable* AnimationLayerMixerPlayable::DescendToClips(AnimationPlayable*& node, const PlayableEvaluationConstant& constant,
    const PlayableEvaluationInput& layerInput)
{
    // A mixer that passes one input on writes what that input writes: the
    // layer evaluates the input itself. A mixer of clips that write values
    // only is blended by the layer, each clip straight into the layer's sums.
    while (node->IsMixerPlayable())
    {
        auto* mixer = static_cast<AnimationMixerPlayable*>(node);
        const AnimationMixerPlayable::Route route = mixer->RouteFor(constant, layerInput);
        if (route.passed == nullptr)
            return route.clips ? mixer : nullptr;
        node = route.passed;
    }
    return nullptr;
}

[[gnu::hot]]
void AnimationLayerMixerPlayable::LayOver(const PlayableEvaluationConstant& constant, const ValueArrayMask* valueMask, bool additive, float w,
    ValueArray& layerValues, ValueArrayMask& layerMask, PlayableEvaluationOutput& output)
{
    if (valueMask != nullptr)
        AndValueArrayMask(layerMask, *valueMask);
    ValueArrayLayerBlend(*constant.m_DefaultValues, layerValues, layerMask, w, additive, *output.m_Values, *output.m_Mask);
}

[[gnu::hot]]
void AnimationLayerMixerPlayable::BlendLayer(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, int index,
    float w, PlayableEvaluationOutput& layerOutput, PlayableEvaluationOutput& output, ClipSums& sums)
{
    const LayerSettings& layer = m_LayerSettings[index];
    const PlayableEvaluationInput layerInput = LayerInput(input, layer);
    AnimationPlayable* node = GetAnimationInput(index);
    AnimationMixerPlayable* clips = DescendToClips(node, constant, layerInput);
    ValueArrayWeight* weights = clips != nullptr ? sums.WeightsFor(*clips, constant) : nullptr;
    if (weights != nullptr)
        clips->BlendClips(constant, layerInput, *weights, sums.SamplesFor(*clips), layerOutput);
    else
    {
        PlayableEvaluationOutput* target = &layerOutput;
        node->Evaluate(constant, layerInput, &target);
    }
    LayOver(constant, layer.valueMask, layer.additive != 0, w, *layerOutput.m_Values, *layerOutput.m_Mask, output);
    const bool rootMotion = constant.m_RootMotion != 0;
    const bool humanoid = constant.m_Humanoid != 0;
    if (!rootMotion && !humanoid)
        return;
    const HumanPoseMask& mask = InputHumanMask(layerInput);
    if (layer.additive == 0 && output.m_Motion != nullptr)
        MotionOutputLayerBlend(*output.m_Motion, *layerOutput.m_Motion, w, rootMotion && layer.rootMotion != 0, humanoid, mask);
    if (!humanoid || output.m_Pose == nullptr)
        return;
    const HumanPoseMask hands = HandMask(constant, mask);
    auto blend = layer.additive != 0 ? &HumanPoseLayerAdditive : &HumanPoseLayerOverride;
    blend(*output.m_Pose, *layerOutput.m_Pose, w, hands);
    if (output.m_SecondPose != nullptr && layerOutput.m_SecondPose != nullptr && HasHumanPoseMaskBit(hands, kMaskRootBit))
        blend(*output.m_SecondPose, *layerOutput.m_SecondPose, w, hands);
}

[[gnu::hot]]
void AnimationLayerMixerPlayable::Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    const int count = GetInputCount();
    if (count == 0)
        return BeginPlayableEvaluation(constant, input, **output);
    if (count == 1)
        return EvaluateSingleLayer(constant, input, output);
    PlayableEvaluationOutput& out = **output;
    // During the layer pass a mask byte of 1 stands for a value no layer
    // has written yet.
    BeginPlayableEvaluation(constant, input, out, 1);
    const bool kept = m_KeepLayerOutputs != 0 && m_LayerOutputs.size() == (size_t)count;
    if (kept)
    {
        // Each layer blends through its kept output: no scratch is asked for.
        const PlayableInput* entries = GetInputs().begin();
        ClipSums sums;
        sums.weights = WeightsFor(constant);
        for (int i = 0; i < count; ++i)
            if (entries[i].weight > 0.0f && entries[i].source != nullptr)
                BlendLayer(constant, input, i, entries[i].weight, *m_LayerOutputs[i], out, sums);
        InvertValueArrayMask(*out.m_Mask);
        return;
    }
    memory::KinetraAllocator temporary(kMemTempAlloc);
    EvaluationScratch made;
    PlayableEvaluationOutput* scratch = ScratchFor(m_Scratch, made, constant, false, temporary).output;
    ClipSums sums;
    sums.weights = WeightsFor(constant);
    for (int i = 0; i < count && scratch != nullptr; ++i)
    {
        const float w = GetInputs()[i].weight;
        if (!(w > 0.0f) || GetAnimationInput(i) == nullptr)
            continue;
        BlendLayer(constant, input, i, w, *scratch, out, sums);
    }
    InvertValueArrayMask(*out.m_Mask);
    made.Free(temporary);
}

bool AnimationLayerMixerPlayable::PlanClipLayers(const PlayableEvaluationConstant& constant, ClipLayerPlan& plan)
{
    plan.ready = false;
    plan.fresh = false;
    const int count = GetInputCount();
    ValueArrayWeight* weights = WeightsFor(constant);
    // The kept layer outputs of two layers or more, summed in the layer
    // mixer's own weights: what Evaluate blends without a scratch.
    if (count < 2 || (uint32_t)count > ClipLayerPlan::kLayers || m_KeepLayerOutputs == 0 || m_LayerOutputs.size() != (size_t)count ||
        weights == nullptr || constant.m_DefaultValues == nullptr || constant.m_Humanoid != 0 || constant.m_RootMotion != 0)
        return false;
    const PlayableInput* entries = GetInputs().begin();
    // Read before the times and weights they stand for: a write from
    // another thread while those are gathered leaves the plan out of date.
    plan.treeGeneration = GetTreeGeneration();
    plan.outsideWrites = GetOutsideWrites();
    // Values-only clips read nothing of the evaluation input but the
    // defaults, which LayerInput takes from the layer mixer.
    const PlayableEvaluationInput input;
    uint32_t sources = 0;
    plan.sharedSources = 0;
    plan.sharedCurves = 0;
    for (int i = 0; i < count; ++i)
    {
        const LayerSettings& layer = m_LayerSettings[i];
        const PlayableEvaluationInput layerInput = LayerInput(input, layer);
        AnimationPlayable* node = GetAnimationInput(i);
        AnimationMixerPlayable* clips = node != nullptr ? DescendToClips(node, constant, layerInput) : nullptr;
        if (clips == nullptr || m_LayerOutputs[i] == nullptr)
            return false;
        ClipBlendSource gathered[ClipLayerPlan::kSources];
        const AnimationClipPlayable* gatheredClips[ClipLayerPlan::kSources];
        const uint32_t room = ClipLayerPlan::kSources - sources;
        const uint32_t n = clips->GatherClips(constant, layerInput, nullptr, gathered, gatheredClips, room);
        if (n > room || n > AnimationMixerPlayable::kGatheredClips)
            return false;
        for (uint32_t c = 0; c < n; ++c)
        {
            plan.leaves[sources + c] = ClipLayerPlan::Leaf{gathered[c], gatheredClips[c]};
            gatheredClips[c]->m_InLayerPlan = 1;
            if (gatheredClips[c]->m_SamplesEveryCurve != 0)
                plan.sharedSources |= 1u << (sources + c);
        }
        plan.sharedCurves = std::max(plan.sharedCurves, clips->SharedCurveCount());
        plan.layers[i] = ClipLayerPlan::Layer{m_LayerOutputs[i]->m_Values, m_LayerOutputs[i]->m_Mask, layer.valueMask, entries[i].weight,
            layer.additive, (uint8_t)sources, (uint8_t)n};
        sources += n;
    }
    plan.layerCount = (uint8_t)count;
    plan.sourceCount = (uint8_t)sources;
    plan.objectReferenceEntrySize = constant.m_ObjectReferenceEntrySize;
    plan.values = constant.m_Values;
    plan.defaults = constant.m_DefaultValues;
    plan.weights = weights;
    plan.ready = true;
    plan.fresh = true;
    return true;
}

[[gnu::hot]]
void AnimationLayerMixerPlayable::RefreshClipLayerPlan(ClipLayerPlan& plan) const
{
    if (!plan.ready || plan.treeGeneration != GetTreeGeneration() || plan.outsideWrites != GetOutsideWrites() ||
        plan.layerCount != (uint32_t)GetInputCount())
    {
        plan.ready = false;
        plan.fresh = false;
        return;
    }
    const PlayableInput* entries = GetInputs().begin();
    for (uint32_t i = 0; i < plan.layerCount; ++i)
    {
        ClipLayerPlan::Layer& layer = plan.layers[i];
        // An additive layer does not blend its clips in the layer's sums.
        if (m_LayerSettings[i].additive != layer.additive)
        {
            plan.ready = false;
            plan.fresh = false;
            return;
        }
        layer.weight = entries[i].weight;
        layer.valueMask = m_LayerSettings[i].valueMask;
    }
    RefreshClipLayerTimes(plan);
}

void AnimationLayerMixerPlayable::RefreshClipLayerTimes(ClipLayerPlan& plan)
{
    for (uint32_t s = 0; s < plan.sourceCount; ++s)
        plan.leaves[s].source.time = plan.leaves[s].clip->ValuesTime();
    plan.fresh = true;
}

[[gnu::hot]]
void AnimationLayerMixerPlayable::EvaluatePlan(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    ClipLayerPlan& plan, PlayableEvaluationOutput& output)
{
    plan.fresh = false;
    ++plan.evaluations;
    // As Evaluate's pass over kept layer outputs.
    BeginPlayableEvaluation(constant, input, output, 1);
    // Every layer output has the values' shape.
    const SharedBlendBuffers thread =
        SharedBlendBuffersFor(plan.sharedSources != 0, plan.sharedCurves, plan.layerCount != 0 ? plan.layers[0].values : nullptr);
    ClipOutput* shared = thread.samples;
    ValueArrayWeight* weights = thread.weights != nullptr ? thread.weights : plan.weights;
    for (uint32_t i = 0; i < plan.layerCount; ++i)
    {
        const ClipLayerPlan::Layer& layer = plan.layers[i];
        if (!(layer.weight > 0.0f))
            continue;
        // The sources side by side, as the call takes them, each with the
        // thread's shared samples where its clip samples into them.
        ClipBlendSource sources[ClipLayerPlan::kSources];
        for (uint32_t c = 0; c < layer.sourceCount; ++c)
        {
            const uint32_t s = layer.firstSource + c;
            sources[c] = plan.leaves[s].source;
            if ((plan.sharedSources & (1u << s)) != 0 && shared != nullptr)
                sources[c].samples = shared;
        }
        ClipValuesBlendAll(sources, layer.sourceCount, (uint32_t)constant.m_ObjectReferenceEntrySize, constant.m_DefaultValues, *layer.values,
            *weights, *layer.mask);
        LayOver(constant, layer.valueMask, layer.additive != 0, layer.weight, *layer.values, *layer.mask, output);
    }
    InvertValueArrayMask(*output.m_Mask);
}
