#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"

// The weighted sum of its inputs, not divided by the weight sum: a sum
// below 1 is completed by the default values and, for rotations, by the
// identity. Inputs of weight 0 or less are not evaluated.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    // Makes the scratch output and weights it blends with, kept while bound.
    bool Bind(const kinetra::PlayableEvaluationConstant& bindings) override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;

protected:
    void FreeBoundMemory() override;

private:
    // The blend when every input of weight above 0 is a clip that writes
    // values only and no motion or pose is blended (Evaluate finds out):
    // each clip adds its samples to the sums, with no output of its own in
    // between. False, nothing written, without weights to sum in.
    bool BlendClips(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput& output);
    // Gathers the inputs of weight above 0 and blends them into the output.
    void Blend(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output);

    EvaluationScratch m_Scratch;
};

// Replays an output captured once from the previous evaluation: what an
// interrupted transition blends from.
class AnimationPosePlayable : public AnimationPlayable
{
public:
    bool Bind(const kinetra::PlayableEvaluationConstant& bindings) override;
    void PrepareEvaluation(const kinetra::PlayableEvaluationConstant& constant, kinetra::PlayableEvaluationOutput* previous) override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;

    // The next prepare with a previous output captures it.
    void SetCapture(bool capture)
    {
        m_Capture = capture ? 1 : 0;
        NoteTreeChange();
    }
    bool IsCapturePending() const { return m_Capture != 0; }

protected:
    void FreeBoundMemory() override;

private:
    kinetra::PlayableEvaluationOutput* m_Stored = nullptr;
    uint8_t m_Capture = 0;
};

namespace kinetra
{
// The evaluation's human mask: the input's, or a full one.
const HumanPoseMask& InputHumanMask(const PlayableEvaluationInput& input);
}
