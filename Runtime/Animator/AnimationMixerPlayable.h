#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"

// The weighted sum of its inputs, not divided by the weight sum: a sum
// below 1 is completed by the default values and, for rotations, by the
// identity. Inputs of weight 0 or less are not evaluated.
class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() { m_Kind = kMixerKind; }

    // Makes the scratch output and weights it blends with, kept while bound.
    bool Bind(const kinetra::PlayableEvaluationConstant& bindings) override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;

    // How an evaluation with `constant` and `input` goes, found in one walk
    // over the inputs: `passed` is the input it passes on unchanged (the
    // only one of weight above 0, at weight 1), whose evaluation is the
    // mixer's; else `clips` tells whether at least one input has weight
    // above 0 and every such input is a clip that writes values only, so
    // that BlendClips writes what the evaluation writes.
    struct Route
    {
        AnimationPlayable* passed = nullptr;
        bool clips = false;
    };
    Route RouteFor(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input);
    // Where the route is clips: each clip adds its samples to the sums,
    // with no output of its own in between. `weights`, sized for the
    // constant's values, holds the sums' weights while it runs; `samples`,
    // when not null, is the thread's shared samples grown to at least
    // SharedCurveCount.
    void BlendClips(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::ValueArrayWeight& weights, kinetra::ClipOutput* samples, kinetra::PlayableEvaluationOutput& output);
    // The most curves an input clip samples into the thread's shared
    // samples, as last found by RouteFor.
    uint32_t SharedCurveCount() const { return m_SharedCurves; }
    // The scratch kept while bound (what the shared sets are matched with).
    const EvaluationScratch& GetScratch() const { return m_Scratch; }

protected:
    void FreeBoundMemory() override;

private:
    // Where Evaluate finds clips only: BlendClips with the thread's shared
    // weights when they serve, else the mixer's own. False, nothing
    // written, without either.
    bool BlendClips(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput& output);
    // One bit per input (the first 32), set for a clip that samples values
    // only while bound: found again when any tree changed, not every frame.
    uint32_t ValuesOnlyInputs();
    // Whether input `i` is a clip that writes values only, given that no
    // evaluation flag stops it.
    bool ValuesOnlyInput(int i, uint32_t known) const;
    // Gathers the inputs of weight above 0 and blends them into the output.
    void Blend(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output);

    EvaluationScratch m_Scratch;
    uint32_t m_ValuesOnlyInputs = 0;
    uint32_t m_SharedCurves = 0;
    uint32_t m_ValuesOnlyGeneration = 0;
    uint8_t m_ValuesOnlyKnown = 0;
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
