#include "Runtime/Animator/EvaluationScratch.h"

#include <atomic>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/ThreadSlot.h"

using namespace kinetra;

bool EvaluationScratch::Fits(const PlayableEvaluationConstant& constant, bool withWeights) const
{
    return output != nullptr && (!withWeights || weights != nullptr) && m_Values == constant.m_Values &&
        m_RootMotion == (constant.m_RootMotion != 0) && m_Humanoid == (constant.m_Humanoid != 0) &&
        m_SinglePose == (constant.m_SinglePose != 0);
}

bool EvaluationScratch::Make(const PlayableEvaluationConstant& constant, bool withWeights, memory::Allocator& allocator)
{
    Free(allocator);
    output = CreateEvaluationOutput(constant.m_Values, constant.m_RootMotion != 0, constant.m_Humanoid != 0, constant.m_SinglePose != 0,
        allocator);
    weights = withWeights ? CreateValueArrayWeight(constant.m_Values, allocator) : nullptr;
    if (output == nullptr || (withWeights && weights == nullptr))
    {
        Free(allocator);
        return false;
    }
    m_Values = constant.m_Values;
    const ValueArray& made = *output->m_Values;
    const uint32_t counts[kValueTypes] = {made.m_BoolCount, made.m_IntCount, made.m_FloatCount, made.m_PositionCount, made.m_QuaternionCount,
        made.m_ScaleCount};
    for (int i = 0; i < kValueTypes; ++i)
        m_Counts[i] = counts[i];
    m_RootMotion = constant.m_RootMotion != 0;
    m_Humanoid = constant.m_Humanoid != 0;
    m_SinglePose = constant.m_SinglePose != 0;
    static std::atomic<uint32_t> s_Serials{0};
    do
        m_Serial = s_Serials.fetch_add(1, std::memory_order_relaxed) + 1;
    while (m_Serial == 0);
    return true;
}

bool EvaluationScratch::SameShape(const EvaluationScratch& other) const
{
    if (output == nullptr || other.output == nullptr || (weights == nullptr) != (other.weights == nullptr) ||
        m_RootMotion != other.m_RootMotion || m_Humanoid != other.m_Humanoid || m_SinglePose != other.m_SinglePose)
        return false;
    for (int i = 0; i < kValueTypes; ++i)
        if (m_Counts[i] != other.m_Counts[i])
            return false;
    return true;
}

void EvaluationScratch::Free(memory::Allocator& allocator)
{
    if (output != nullptr)
        DestroyEvaluationOutput(output, allocator);
    if (weights != nullptr)
        DestroyValueArrayWeight(weights, allocator);
    *this = EvaluationScratch();
}

EvaluationScratch& ScratchFor(EvaluationScratch& kept, EvaluationScratch& fallback, const PlayableEvaluationConstant& constant,
    bool withWeights, memory::Allocator& temporary)
{
    if (kept.Fits(constant, withWeights))
        return kept;
    fallback.Make(constant, withWeights, temporary);
    return fallback;
}

namespace
{
// Mixers nest rarely deeper than a transition over two states' trees.
constexpr int kSharedDepths = 4;
// Evaluations in a row of another shape before a depth's set is remade:
// graphs of two shapes taking turns on one thread would otherwise remake
// it on every evaluation.
constexpr uint8_t kMissesBeforeRemake = 8;
}

// One cache line apart per thread, so threads never write the same line.
struct alignas(64) SharedEvaluationScratch::ThreadSets
{
    EvaluationScratch sets[kSharedDepths];
    uint8_t misses[kSharedDepths] = {};
    int depth = 0;
};

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

[[gnu::hot]]
SharedEvaluationScratch::SharedEvaluationScratch(const EvaluationScratch& own, const PlayableEvaluationConstant& constant)
{
    // Only a shape made for a live constant tells what fits this one.
    if (!own.Fits(constant, true))
        return;
    const int slot = CurrentThreadSlot();
    if (slot < 0)
        return;
    // Kept for the process: a slot's next thread takes over its sets.
    static ThreadSets s_Sets[kMaxThreadSlots];
    ThreadSets& thread = s_Sets[slot];
    m_Thread = &thread;
    const int depth = thread.depth++;
    if (depth >= kSharedDepths)
        return;
    EvaluationScratch& set = thread.sets[depth];
    // A mixer blends in the same set frame after frame: once compared, the
    // shapes are known alike until either is made again.
    if (!set.KnownSameShape(own))
    {
        if (!set.SameShape(own))
        {
            if (set.output != nullptr && ++thread.misses[depth] < kMissesBeforeRemake)
                return;
            memory::KinetraAllocator allocator(kMemAnimation);
            if (!set.Make(constant, true, allocator) || !set.SameShape(own))
                return;
        }
        set.NoteSameShape(own);
    }
    thread.misses[depth] = 0;
    m_Scratch = &set;
}

[[gnu::hot]]
SharedEvaluationScratch::~SharedEvaluationScratch()
{
    if (m_Thread != nullptr)
        --m_Thread->depth;
}

namespace
{
// A thread's shared samples and shared blend weights, side by side: a
// planned evaluation asks for both, and finds them with one slot look-up
// on one line.
struct alignas(64) ThreadBlendRecord
{
    ClipOutput samples;
    uint32_t sampleCapacity = 0;
    ValueArrayWeight* weights = nullptr;
};
// Kept for the process: a slot's next thread takes over its record.
ThreadBlendRecord s_ThreadBlend[kMaxThreadSlots];

[[gnu::hot]]
ThreadBlendRecord* ThreadRecord()
{
    const int slot = CurrentThreadSlot();
    return slot < 0 ? nullptr : &s_ThreadBlend[slot];
}

// Apart from the hot path, which then needs no frame of its own.
[[gnu::cold, gnu::noinline]] ClipOutput* GrowSharedSamples(ThreadBlendRecord& record, uint32_t curveCount)
{
    memory::KinetraAllocator allocator(kMemAnimation);
    float* grown = static_cast<float*>(allocator.Allocate(sizeof(float) * curveCount, 16));
    if (grown == nullptr)
        return nullptr;
    if (record.samples.values != nullptr)
        allocator.Deallocate(record.samples.values);
    record.samples.values = grown;
    record.sampleCapacity = curveCount;
    return &record.samples;
}

[[gnu::cold, gnu::noinline]] ValueArrayWeight* GrowSharedWeights(ThreadBlendRecord& record, const ValueArray& shape)
{
    memory::KinetraAllocator allocator(kMemAnimation);
    ValueArrayWeight* grown = CreateValueArrayWeightCovering(record.weights, shape, allocator);
    if (grown == nullptr)
        return nullptr;
    DestroyValueArrayWeight(record.weights, allocator);
    record.weights = grown;
    return grown;
}

ClipOutput* SamplesIn(ThreadBlendRecord& record, uint32_t curveCount)
{
    return record.sampleCapacity >= curveCount ? &record.samples : GrowSharedSamples(record, curveCount);
}

ValueArrayWeight* WeightsIn(ThreadBlendRecord& record, const ValueArray& shape)
{
    if (record.weights != nullptr && ValueArrayWeightCovers(*record.weights, shape))
        return record.weights;
    return GrowSharedWeights(record, shape);
}
}

[[gnu::hot]]
ClipOutput* SharedClipSamples(uint32_t curveCount)
{
    ThreadBlendRecord* record = ThreadRecord();
    return record != nullptr ? SamplesIn(*record, curveCount) : nullptr;
}

[[gnu::hot]]
ValueArrayWeight* SharedBlendWeights(const ValueArray& shape)
{
    ThreadBlendRecord* record = ThreadRecord();
    return record != nullptr ? WeightsIn(*record, shape) : nullptr;
}

[[gnu::hot]]
SharedBlendBuffers SharedBlendBuffersFor(bool withSamples, uint32_t curveCount, const ValueArray* shape)
{
    SharedBlendBuffers buffers;
    ThreadBlendRecord* record = ThreadRecord();
    if (record == nullptr)
        return buffers;
    if (withSamples)
        buffers.samples = SamplesIn(*record, curveCount);
    if (shape != nullptr)
        buffers.weights = WeightsIn(*record, *shape);
    return buffers;
}
