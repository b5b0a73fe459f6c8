/*
 * Blends the outputs of a graph node's weighted inputs into one, and replays a stored output for
 * the node that holds a captured pose. The mixer's Evaluate picks one of three paths by its route:
 * it hands the call to a lone input at weight 1, sums clips straight into the output, or lets
 * Blend evaluate input after input into one scratch output and add each to the sum. BeginBlend,
 * BlendOne and EndBlend must run in that order on the same output and weights. Bind makes the
 * scratch and the stored pose, FreeBoundMemory gives them back, and evaluation copes when neither
 * exists.
 */
#include "Runtime/Animator/AnimationMixerPlayable.h"

#include <algorithm>

#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Animator/kinetra/PoseBlend.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"

using namespace kinetra;

namespace kinetra
{
namespace
{
// Made once at start-up: asked for by every mixer's evaluation, a function's
// own static would test its guard each time.
const HumanPoseMask s_FullHumanMask = [] {
    HumanPoseMask mask;
    SetFullHumanPoseMask(mask);
    return mask;
}();
}

// The result refers to the caller's mask or to the static full one, with no copy made, so it must
// not be kept longer than the input's mask lives.
const HumanPoseMask& InputHumanMask(const PlayableEvaluationInput& input)
{
    return input.m_HumanMask != nullptr ? *input.m_HumanMask : s_FullHumanMask;
}
}

namespace
{
// Up to this many inputs are gathered on the stack; more take the
// temporary allocator.
constexpr int kInlineInputs = 16;

// Opens a sum. Of the values only the mask is cleared here, so their old contents stay in the
// array until the blend writes them. The conditions on motion and poses match those in BlendOne
// and EndBlend, so a part that is summed has also been cleared.
void BeginBlend(const PlayableEvaluationConstant& constant, PlayableEvaluationOutput& output)
{
    ClearValueArrayMask(*output.m_Mask);
    if ((constant.m_RootMotion || constant.m_Humanoid) && output.m_Motion != nullptr)
        ClearMotionOutputForBlend(*output.m_Motion);
    if (!constant.m_Humanoid)
        return;
    if (output.m_Pose != nullptr)
        ClearHumanPoseForBlend(*output.m_Pose);
    if (output.m_SecondPose != nullptr)
        ClearHumanPoseForBlend(*output.m_SecondPose);
}

// Adds one evaluated input at weight `w`. Wherever the output has a motion or a first pose that is
// blended, `from` must have one too, as it is dereferenced untested; a second pose is added only
// when both sides have it.
void BlendOne(const PlayableEvaluationConstant& constant, const HumanPoseMask& mask, const PlayableEvaluationOutput& from,
    PlayableEvaluationOutput& output, ValueArrayWeight& weights, float w)
{
    ValueArrayBlend(*output.m_Values, weights, *output.m_Mask, *from.m_Values, *from.m_Mask, w);
    const bool rootMotion = constant.m_RootMotion != 0;
    const bool humanoid = constant.m_Humanoid != 0;
    if ((rootMotion || humanoid) && output.m_Motion != nullptr)
        MotionOutputBlend(*output.m_Motion, *from.m_Motion, w, rootMotion, humanoid, mask);
    if (!humanoid)
        return;
    if (output.m_Pose != nullptr)
        HumanPoseBlend(*output.m_Pose, *from.m_Pose, w);
    if (output.m_SecondPose != nullptr && from.m_SecondPose != nullptr)
        HumanPoseBlend(*output.m_SecondPose, *from.m_SecondPose, w);
}

// Closes the sum after the last BlendOne. Values are completed from their own kept weights and the
// defaults, while motion and poses are completed from the one `weightSum` of all blended inputs.
void EndBlend(const PlayableEvaluationConstant& constant, const HumanPoseMask& mask, PlayableEvaluationOutput& output,
    const ValueArrayWeight& weights, float weightSum)
{
    ValueArrayBlendEnd(*output.m_Values, *output.m_Mask, weights, constant.m_DefaultValues);
    const bool rootMotion = constant.m_RootMotion != 0;
    const bool humanoid = constant.m_Humanoid != 0;
    if ((rootMotion || humanoid) && output.m_Motion != nullptr)
        MotionOutputBlendEnd(*output.m_Motion, rootMotion, humanoid, mask, weightSum);
    if (!humanoid)
        return;
    if (output.m_Pose != nullptr)
        HumanPoseBlendEnd(*output.m_Pose, weightSum);
    if (output.m_SecondPose != nullptr)
        HumanPoseBlendEnd(*output.m_SecondPose, weightSum);
}
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

uint32_t AnimationMixerPlayable::FindValuesOnlyInputs()
{
    const uint32_t generation = GetTreeGeneration();
    uint32_t bits = 0;
    uint32_t curves = 0;
    const PlayableInput* entries = GetInputs().begin();
    const int count = GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        const auto* node = static_cast<const AnimationPlayable*>(entries[i].source);
        // An empty slot or another kind of node leaves its bit clear. For the empty slot this is
        // harmless, since RouteFor compares bits of weighted, connected inputs only; a weighted
        // node of another kind forces the general blend.
        if (node == nullptr || !node->IsClipPlayable())
            continue;
        const auto* clip = static_cast<const AnimationClipPlayable*>(node);
        // Shifting a 32-bit 1 by 32 or more is undefined, so later inputs get no bit and are left
        // to LaterInputsWriteValuesOnly. With such clips at 0 and 2 and a mixer at 1 the bits are
        // 5: weighted inputs 0 and 2 give 5 & ~5 = 0 and take the clip path, inputs 0 and 1 give 3
        // & ~5 = 2 and do not.
        if (i < 32 && clip->SamplesValuesOnly())
            bits |= 1u << i;
        // Taken over every clip, whatever its weight or position, so the cached count stays large
        // enough when weights move between inputs.
        curves = std::max(curves, clip->SharedCurveCount());
    }
    m_ValuesOnlyInputs = bits;
    m_SharedCurves = curves;
    m_ValuesOnlyGeneration = generation;
    // The stored generation starts at 0, which could equal a real one; this flag tells a found
    // result from one never looked for.
    m_ValuesOnlyKnown = 1;
    return bits;
}

bool AnimationMixerPlayable::LaterInputsWriteValuesOnly() const
{
    const PlayableInput* entries = GetInputs().begin();
    // Depends on the current weights, so unlike the cached bits it is walked anew whenever
    // RouteFor gets this far.
    for (int i = 32; i < GetInputCount(); ++i)
    {
        const auto* node = static_cast<const AnimationPlayable*>(entries[i].source);
        if (node != nullptr && entries[i].weight > 0.0f &&
            !(node->IsClipPlayable() && static_cast<const AnimationClipPlayable*>(node)->SamplesValuesOnly()))
            return false;
    }
    return true;
}

[[gnu::hot]]
void AnimationMixerPlayable::Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    // One input of weight 1 (a transition mixer while no transition runs)
    // writes the output itself: found before anything is gathered, in the
    // walk that also tells whether every weighted input is a clip that
    // writes values only.
    const Route route = RouteFor(constant, input);
    if (route.passed != nullptr)
        return route.passed->Evaluate(constant, input, output);
    // A false answer comes before anything is written, so Blend can still start from an untouched
    // output.
    if (route.clips && BlendClips(constant, input, **output))
        return;
    Blend(constant, input, output);
}

[[gnu::hot]]
bool AnimationMixerPlayable::BlendClips(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput& output)
{
    // The weights the sums keep: the thread's shared set when it serves,
    // else the mixer's own; a mixer without either blends the general way,
    // which makes its own.
    SharedEvaluationScratch shared(m_Scratch, constant);
    ValueArrayWeight* weights = shared.Get() != nullptr ? shared.Get()->weights : m_Scratch.Fits(constant, true) ? m_Scratch.weights : nullptr;
    if (weights == nullptr)
        return false;
    // The curve count is current here: the route can be clips only after ValuesOnlyInputs has
    // checked or refreshed the cache. A count of 0 means no clip needs the shared samples, and
    // null is passed.
    BlendClips(constant, input, *weights, m_SharedCurves != 0 ? AnimationClipPlayable::SharedSamples(m_SharedCurves) : nullptr, output);
    return true;
}

[[gnu::hot]]
void AnimationMixerPlayable::BlendClips(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    ValueArrayWeight& weights, ClipOutput* samples, PlayableEvaluationOutput& output)
{
    // The weighted clips are gathered, then sampled and summed in one call.
    ClipBlendSource sources[kGatheredClips];
    const uint32_t gathered = GatherClips(constant, input, samples, sources, nullptr, kGatheredClips);
    // A ninth weighted clip makes the answer 9, above the limit of 8. The sources gathered so far
    // are then dropped and BlendClipsEach walks all inputs from the start.
    if (gathered > kGatheredClips)
        return BlendClipsEach(constant, input, weights, samples, output);
    ClipValuesBlendAll(sources, gathered, (uint32_t)constant.m_ObjectReferenceEntrySize, constant.m_DefaultValues, *output.m_Values, weights,
        *output.m_Mask);
}

[[gnu::hot]]
uint32_t AnimationMixerPlayable::GatherClips(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, ClipOutput* samples,
    ClipBlendSource* sources, const AnimationClipPlayable** clips, uint32_t capacity) const
{
    uint32_t gathered = 0;
    const PlayableInput* entries = GetInputs().begin();
    const int count = GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        const float w = entries[i].weight;
        // Written as a negated comparison so that a NaN weight is skipped as well, just as in
        // RouteFor; both must choose the same inputs.
        if (entries[i].source == nullptr || !(w > 0.0f))
            continue;
        // Tested before the arrays are touched, so index `capacity` is never written. The walk
        // stops at the first input too many, so the answer says that there are more, not how many.
        if (gathered == capacity)
            return capacity + 1;
        // This cast is unchecked and relies on the caller having a clips route, where every
        // weighted input is known to be a clip.
        const auto* clip = static_cast<const AnimationClipPlayable*>(entries[i].source);
        if (clips != nullptr)
            clips[gathered] = clip;
        clip->ValuesSource(constant, input, w, samples, sources[gathered++]);
    }
    return gathered;
}

// The same sum with one call per clip, for any number of inputs. All clips add to the same values,
// weights and mask, so the mask is cleared once before the first and the sum completed once after
// the last.
void AnimationMixerPlayable::BlendClipsEach(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    ValueArrayWeight& weights, ClipOutput* samples, PlayableEvaluationOutput& output)
{
    const PlayableInput* entries = GetInputs().begin();
    const int count = GetInputCount();
    ValueArray& values = *output.m_Values;
    ValueArrayMask& mask = *output.m_Mask;
    ClearValueArrayMask(mask);
    for (int i = 0; i < count; ++i)
    {
        const float w = entries[i].weight;
        if (entries[i].source != nullptr && w > 0.0f)
            static_cast<AnimationClipPlayable*>(entries[i].source)->BlendValues(constant, input, w, values, weights, mask, samples);
    }
    ValueArrayBlendEnd(values, mask, weights, constant.m_DefaultValues);
}

[[gnu::hot]]
void AnimationMixerPlayable::Blend(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    memory::KinetraAllocator temporary(kMemTempAlloc);
    const int count = GetInputCount();
    AnimationPlayable* inline_[kInlineInputs];
    float inlineWeights[kInlineInputs];
    // The choice goes by all input slots, not by the weighted ones: a mixer with 17 slots
    // allocates even if two have weight. The release at the end repeats the same test, so stack
    // arrays never reach Deallocate.
    AnimationPlayable** active = count <= kInlineInputs ? inline_ :
        static_cast<AnimationPlayable**>(temporary.Allocate(sizeof(AnimationPlayable*) * count, alignof(AnimationPlayable*)));
    float* weights = count <= kInlineInputs ? inlineWeights : static_cast<float*>(temporary.Allocate(sizeof(float) * count, alignof(float)));
    int activeCount = 0;
    for (int i = 0; i < count; ++i)
    {
        AnimationPlayable* node = GetAnimationInput(i);
        const float w = GetInputs()[i].weight;
        if (node == nullptr || !(w > 0.0f))
            continue;
        active[activeCount] = node;
        weights[activeCount++] = w;
    }
    PlayableEvaluationOutput& out = **output;
    if (activeCount == 0)
        BeginPlayableEvaluation(constant, input, out);
    else if (activeCount == 1 && weights[0] == 1.0f)
        active[0]->Evaluate(constant, input, output);
    else
    {
        const HumanPoseMask& mask = InputHumanMask(input);
        SharedEvaluationScratch shared(m_Scratch, constant);
        EvaluationScratch made;
        // Falls back from the thread's shared scratch to what ScratchFor finds or makes. `made` is
        // the one set this call has to free, and it stays empty when nothing was made.
        EvaluationScratch& kept = shared.Get() != nullptr ? *shared.Get() : ScratchFor(m_Scratch, made, constant, true, temporary);
        PlayableEvaluationOutput* scratch = kept.output;
        // Without room to blend in, the mixer writes nothing.
        activeCount = scratch != nullptr ? activeCount : 0;
        if (activeCount == 0)
            BeginPlayableEvaluation(constant, input, out);
        else
            BeginBlend(constant, out);
        // Weights of 0.25 and 0.5 reach EndBlend as 0.75; they are summed as they are, without
        // being scaled to 1.
        float weightSum = 0.0f;
        for (int i = 0; i < activeCount; ++i)
        {
            weightSum += weights[i];
            // All inputs share this one scratch output, so each must be added to the sum before
            // the next evaluation overwrites it.
            active[i]->Evaluate(constant, input, &scratch);
            BlendOne(constant, mask, *scratch, out, *kept.weights, weights[i]);
        }
        if (activeCount > 0)
            EndBlend(constant, mask, out, *kept.weights, weightSum);
        if (made.output != nullptr || made.weights != nullptr)
            made.Free(temporary);
    }
    if (count > kInlineInputs)
    {
        temporary.Deallocate(active);
        temporary.Deallocate(weights);
    }
}

bool AnimationMixerPlayable::Bind(const PlayableEvaluationConstant& bindings)
{
    // Without the kept scratch each blend makes its own.
    if (!IsBound())
        m_Scratch.Make(bindings, true, GetAllocator());
    return AnimationPlayable::Bind(bindings);
}

void AnimationMixerPlayable::FreeBoundMemory()
{
    m_Scratch.Free(GetAllocator());
}

bool AnimationPosePlayable::Bind(const PlayableEvaluationConstant& bindings)
{
    if (!IsBound())
        m_Stored = CreateEvaluationOutput(bindings.m_Values, bindings.m_RootMotion != 0, bindings.m_Humanoid != 0, bindings.m_SinglePose != 0,
            GetAllocator());
    return AnimationPlayable::Bind(bindings);
}

void AnimationPosePlayable::PrepareEvaluation(const PlayableEvaluationConstant& constant, PlayableEvaluationOutput* previous)
{
    // The request stays pending until there is both a previous output and a place to store it, so
    // a prepare without them loses nothing.
    if (m_Capture != 0 && previous != nullptr && m_Stored != nullptr)
    {
        // Everything is captured regardless of mask; the mask of each later evaluation is applied
        // when the pose is replayed.
        HumanPoseMask full;
        SetFullHumanPoseMask(full);
        CopyEvaluationOutput(*previous, *m_Stored, constant.m_RootMotion != 0, constant.m_Humanoid != 0, full);
        m_Capture = 0;
    }
    AnimationPlayable::PrepareEvaluation(constant, previous);
}

void AnimationPosePlayable::Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    // Without storage the node still gives the output a defined start instead of leaving it
    // unwritten.
    if (m_Stored == nullptr)
    {
        BeginPlayableEvaluation(constant, input, **output);
        return;
    }
    CopyEvaluationOutput(*m_Stored, **output, constant.m_RootMotion != 0, constant.m_Humanoid != 0, InputHumanMask(input));
}

void AnimationPosePlayable::FreeBoundMemory()
{
    DestroyEvaluationOutput(m_Stored, GetAllocator());
    // Evaluate and PrepareEvaluation test this pointer, so it must not keep pointing at the
    // destroyed output after a release.
    m_Stored = nullptr;
}
