#pragma once

#include "Runtime/Animator/kinetra/PlayableEvaluation.h"

// The output a mixer evaluates each input into, and the weights it sums them
// with, made once for the evaluation shape a playable is bound with and kept
// between evaluations: made and freed on every evaluation they took a third
// of a controller's evaluation time.
struct EvaluationScratch
{
    kinetra::PlayableEvaluationOutput* output = nullptr;
    // Only when made with weights.
    kinetra::ValueArrayWeight* weights = nullptr;

    // True when made for the same values, root motion, humanoid and pose
    // flags as `constant`.
    bool Fits(const kinetra::PlayableEvaluationConstant& constant, bool withWeights) const;
    // Frees what was made, then makes the output (and the weights) for
    // `constant`; false, nothing kept, when the allocator refuses.
    bool Make(const kinetra::PlayableEvaluationConstant& constant, bool withWeights, kinetra::memory::Allocator& allocator);
    void Free(kinetra::memory::Allocator& allocator);

private:
    const kinetra::ValueArrayConstant* m_Values = nullptr;
    uint8_t m_RootMotion = 0;
    uint8_t m_Humanoid = 0;
    uint8_t m_SinglePose = 0;
};

// The kept scratch when it fits `constant`; otherwise `fallback`, made now
// from `temporary` (the caller frees it). Null output: no room to blend in.
EvaluationScratch& ScratchFor(EvaluationScratch& kept, EvaluationScratch& fallback, const kinetra::PlayableEvaluationConstant& constant,
    bool withWeights, kinetra::memory::Allocator& temporary);
