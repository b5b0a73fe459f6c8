#include "Runtime/Animator/AnimationLayerMixerPlayable.h"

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
            PlayableEvaluationOutput* output = CreateEvaluationOutput(bindings.m_Values, bindings.m_RootMotion != 0,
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
        DestroyEvaluationOutput(output, GetAllocator());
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
void AnimationLayerMixerPlayable::BlendLayer(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, int index,
    float w, PlayableEvaluationOutput& layerOutput, PlayableEvaluationOutput& output, ClipSums& sums)
{
    const LayerSettings& layer = m_LayerSettings[index];
    const PlayableEvaluationInput layerInput = LayerInput(input, layer);
    // A mixer that passes one input on writes what that input writes: the
    // layer evaluates the input itself. A mixer of clips that write values
    // only is blended here, each clip straight into the layer's sums.
    AnimationPlayable* node = GetAnimationInput(index);
    AnimationMixerPlayable* clips = nullptr;
    while (node->IsMixerPlayable())
    {
        auto* mixer = static_cast<AnimationMixerPlayable*>(node);
        const AnimationMixerPlayable::Route route = mixer->RouteFor(constant, layerInput);
        if (route.passed == nullptr)
        {
            clips = route.clips ? mixer : nullptr;
            break;
        }
        node = route.passed;
    }
    ValueArrayWeight* weights = clips != nullptr ? sums.WeightsFor(*clips, constant) : nullptr;
    if (weights != nullptr)
        clips->BlendClips(constant, layerInput, *weights, sums.SamplesFor(*clips), layerOutput);
    else
    {
        PlayableEvaluationOutput* target = &layerOutput;
        node->Evaluate(constant, layerInput, &target);
    }
    if (layer.valueMask != nullptr)
        AndValueArrayMask(*layerOutput.m_Mask, *layer.valueMask);
    ValueArrayLayerBlend(*constant.m_DefaultValues, *layerOutput.m_Values, *layerOutput.m_Mask, w, layer.additive != 0, *output.m_Values,
        *output.m_Mask);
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
