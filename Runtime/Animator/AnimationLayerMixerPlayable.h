#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"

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
