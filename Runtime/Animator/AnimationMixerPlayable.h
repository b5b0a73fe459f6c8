#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"
#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Animator/kinetra/ClipValues.h"

class AnimationClipPlayable;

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
    // Inline: the layer mixer asks it of every mixer it walks down, each
    // frame.
    Route RouteFor(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input)
    {
        const PlayableInput* entries = GetInputs().begin();
        const int count = GetInputCount();
        uint32_t active = 0;
        int activeCount = 0;
        int first = -1;
        for (int i = 0; i < count; ++i)
        {
            if (entries[i].source == nullptr || !(entries[i].weight > 0.0f))
                continue;
            if (activeCount++ == 0)
                first = i;
            active |= i < 32 ? 1u << i : 0u;
        }
        Route route;
        if (activeCount == 1 && entries[first].weight == 1.0f)
            route.passed = static_cast<AnimationPlayable*>(entries[first].source);
        else
            route.clips = activeCount > 0 && constant.m_Humanoid == 0 && constant.m_RootMotion == 0 && input.m_Additive == 0 &&
                (active & ~ValuesOnlyInputs()) == 0 && (count <= 32 || LaterInputsWriteValuesOnly());
        return route;
    }
    // Where the route is clips: each clip adds its samples to the sums,
    // with no output of its own in between. `weights`, sized for the
    // constant's values, holds the sums' weights while it runs; `samples`,
    // when not null, is the thread's shared samples grown to at least
    // SharedCurveCount.
    void BlendClips(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::ValueArrayWeight& weights, kinetra::ClipOutput* samples, kinetra::PlayableEvaluationOutput& output);
    // Where the route is clips: the inputs of weight above 0 as sources of
    // one kinetra::ClipValuesBlendAll, in input order, at most `capacity`
    // of them, and their clips into `clips` when not null. Answers how
    // many, or capacity + 1 when there are more.
    uint32_t GatherClips(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::ClipOutput* samples, kinetra::ClipBlendSource* sources, const AnimationClipPlayable** clips, uint32_t capacity) const;
    // Up to this many weighted clips are summed in one call; more take one
    // call per clip.
    static constexpr uint32_t kGatheredClips = 8;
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
    uint32_t ValuesOnlyInputs()
    {
        return m_ValuesOnlyKnown != 0 && m_ValuesOnlyGeneration == GetTreeGeneration() ? m_ValuesOnlyInputs : FindValuesOnlyInputs();
    }
    [[gnu::noinline]] uint32_t FindValuesOnlyInputs();
    // Whether every input past the 32nd of weight above 0 is a clip that
    // samples values only.
    [[gnu::noinline]] bool LaterInputsWriteValuesOnly() const;
    [[gnu::noinline]] void BlendClipsEach(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::ValueArrayWeight& weights, kinetra::ClipOutput* samples, kinetra::PlayableEvaluationOutput& output);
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
