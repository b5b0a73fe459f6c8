#pragma once

#include "Runtime/Animator/kinetra/ClipSampling.h"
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
    // True when both were made and hold arrays of the same sizes, flags and
    // weights: either then serves an evaluation the other fits.
    bool SameShape(const EvaluationScratch& other) const;
    // True when `other` is the very making this one was last found to have
    // the shape of: each making has its own serial, so a set made anew
    // (another shape, perhaps) never passes for the one compared before.
    bool KnownSameShape(const EvaluationScratch& other) const { return m_Serial != 0 && other.m_KnownSameShape == m_Serial; }
    void NoteSameShape(const EvaluationScratch& other) const { other.m_KnownSameShape = m_Serial; }

private:
    // The value counts per type, as made.
    static constexpr int kValueTypes = 6;
    const kinetra::ValueArrayConstant* m_Values = nullptr;
    uint32_t m_Counts[kValueTypes] = {};
    uint8_t m_RootMotion = 0;
    uint8_t m_Humanoid = 0;
    uint8_t m_SinglePose = 0;
    // Unique per making, 0 while nothing is made.
    uint32_t m_Serial = 0;
    // The serial of the scratch last found to have this one's shape.
    mutable uint32_t m_KnownSameShape = 0;
};

// The kept scratch when it fits `constant`; otherwise `fallback`, made now
// from `temporary` (the caller frees it). Null output: no room to blend in.
EvaluationScratch& ScratchFor(EvaluationScratch& kept, EvaluationScratch& fallback, const kinetra::PlayableEvaluationConstant& constant,
    bool withWeights, kinetra::memory::Allocator& temporary);

// The weights a thread's blends from layer plans sum in. The sums live for
// one blend call, so one record per thread serves every controller and
// stays in the nearest cache, where each layer mixer's own came cold for
// every controller. Grown to cover every shape asked for; null for a thread
// without a slot or when the allocator refuses (the caller sums in its own).
// Thread safety: a thread uses only its slot's record.
kinetra::ValueArrayWeight* SharedBlendWeights(const kinetra::ValueArray& shape);
// The samples of one clip evaluation, one buffer per thread that every clip
// the thread evaluates writes and reads at once, grown to at least
// `curveCount`; null on a thread without a slot or when it cannot grow.
// Its address stands while the process runs.
kinetra::ClipOutput* SharedClipSamples(uint32_t curveCount);
// Both of the above with one look-up of the thread's slot: the samples
// when `withSamples`, the weights when `shape` is not null; each null
// where the call above would answer null.
struct SharedBlendBuffers
{
    kinetra::ClipOutput* samples = nullptr;
    kinetra::ValueArrayWeight* weights = nullptr;
};
SharedBlendBuffers SharedBlendBuffersFor(bool withSamples, uint32_t curveCount, const kinetra::ValueArray* shape);

// The blending scratch a thread's mixers share, one set per depth of nested
// blending: every mixer the thread evaluates writes the same few buffers,
// which stay in the nearest cache from one graph to the next, where a
// mixer's own buffers come cold for each graph. A set serves a mixer whose
// kept scratch fits the evaluation and has the set's shape (sizes, not the
// constant's address: a constant freed and another made in its place must
// not pass for it). A depth whose set has another shape answers null, and
// the caller blends in its own; after several such evaluations in a row the
// depth's set is made anew for the shape now asked.
// Thread safety: a thread uses only the sets of its thread slot; a thread
// without a slot gets none.
class SharedEvaluationScratch
{
public:
    // Takes the calling thread's next depth when `own`, the caller's kept
    // scratch, fits `constant`.
    SharedEvaluationScratch(const EvaluationScratch& own, const kinetra::PlayableEvaluationConstant& constant);
    // Gives the depth back.
    ~SharedEvaluationScratch();
    SharedEvaluationScratch(const SharedEvaluationScratch&) = delete;
    SharedEvaluationScratch& operator=(const SharedEvaluationScratch&) = delete;

    // Made with weights; null when the depth has no set for `constant`.
    EvaluationScratch* Get() const { return m_Scratch; }

private:
    struct ThreadSets;
    ThreadSets* m_Thread = nullptr;
    EvaluationScratch* m_Scratch = nullptr;
};
