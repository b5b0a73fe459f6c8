/*
 * Plays a single animation clip inside a playable tree. Bind looks the clip up in the controller's
 * binding table and makes the memory it is sampled with; SetTime and PrepareFrame then move the
 * current and previous time, and Evaluate maps those times into the clip, samples its curves and
 * writes masked values. Motion, humanoid pose, additive subtraction and loop blend are layered on
 * top when the constant, the input or the clip asks for them. Sampling needs both the runtime clip
 * and the sample buffer from Bind; when either is absent, evaluation falls back to the default
 * values. CollectClipInfos reads the same two times to report the range in which events may fire.
 */
#include "Runtime/Animator/AnimationClipPlayable.h"

#include <algorithm>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/kinetra/ClipRootMotion.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/HumanClip.h"
#include "Runtime/Animator/kinetra/HumanPoseCurves.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

using namespace kinetra;

namespace
{
// A null clip and an absent animation interface both give default facts, so callers test the
// fields they need and not the interface.
AnimationClipFacts DescribeClip(const AnimationClip* clip)
{
    IAnimation* animation = GetIAnimation();
    return clip != nullptr && animation != nullptr ? animation->DescribeClip(*clip) : AnimationClipFacts();
}
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

namespace
{
// The temporary value arrays of one evaluation: start, stop and reference
// values of the clip, null unless asked for.
struct DeltaValues
{
    // The allocator is held by reference and must outlive this object, because the destructor
    // hands the arrays back to it.
    DeltaValues(const PlayableEvaluationConstant& constant, const ClipMuscleConstant& clip, const ClipBindings& bindings,
        const ValueArrayMask& mask, memory::Allocator& allocator)
        : m_Allocator(allocator)
    {
        start = AllocateValueArray(constant.m_Values, allocator);
        stop = AllocateValueArray(constant.m_Values, allocator);
        reference = AllocateValueArray(constant.m_Values, allocator);
        complete = start != nullptr && stop != nullptr && reference != nullptr;
        // The deltas are collected only when all three arrays exist. After a partial failure
        // `complete` stays false, and the evaluation skips the steps that would read them.
        if (complete)
            CollectClipDeltaValues(clip, bindings, mask, *start, *stop, *reference);
    }
    ~DeltaValues()
    {
        DestroyValueArray(start, m_Allocator);
        DestroyValueArray(stop, m_Allocator);
        DestroyValueArray(reference, m_Allocator);
    }
    memory::Allocator& m_Allocator;
    ValueArray* start;
    ValueArray* stop;
    ValueArray* reference;
    bool complete = false;
};
}

Object* AnimationClipPlayable::GetAsset() const
{
    const AnimationClipFacts facts = DescribeClip(m_Clip);
    return facts.instanceID != 0 ? Object::IDToPointer(facts.instanceID) : nullptr;
}

void AnimationClipPlayable::SetTime(double time)
{
    // Two calls within one frame leave the previous time at the first call's value: from 1.0,
    // SetTime(2) and then SetTime(3) give time 3 and previous time 2.
    m_PreviousTime = m_Time;
    m_Time = (float)time;
    if (m_InLayerPlan != 0)
        NoteOutsideWrite();
}

void AnimationClipPlayable::PrepareFrame(const DirectorFrameData& frame)
{
    // The frame number keeps a playable that is prepared twice in one frame from advancing twice.
    // A paused one returns before the number is recorded, so it can still advance if it is resumed
    // and prepared again in that same frame.
    if (GetPlayState() != kPlayStatePlaying || frame.frameId == m_LastPreparedFrame)
        return;
    m_PreviousTime = m_Time;
    // The time is not wrapped here; mapping it into the clip is left to evaluation. At speed 2, a
    // frame of 0.5 s moves 1.0 to 2.0, and a negative speed runs it backwards.
    m_Time += m_Speed * (float)(frame.time - frame.previousTime);
    m_LastPreparedFrame = frame.frameId;
    if (m_InLayerPlan != 0)
        NoteOutsideWrite();
}

// An entry whose runtime clip is absent, damaged or empty is passed over and the search goes on.
// If none serves, the base is still bound, with a null runtime clip, and Evaluate then writes
// through EvaluateWithoutClip.
bool AnimationClipPlayable::Bind(const PlayableEvaluationConstant& bindings)
{
    // Binding again while bound must not reach the loop: it would make new clip memory and samples
    // over the ones still owned.
    if (IsBound() || m_Clip == nullptr)
        return AnimationPlayable::Bind(bindings);
    for (uint32_t i = 0; i < bindings.m_ClipBindingCount; ++i)
    {
        const AnimationSetClip& entry = bindings.m_ClipBindings[i];
        if (entry.m_Clip != m_Clip)
            continue;
        const AnimationClipFacts facts = DescribeClip(m_Clip);
        const ClipMuscleConstant* runtimeClip = facts.runtimeClip;
        if (runtimeClip == nullptr)
            continue;
        // A stored clip is checked before anything samples it: a damaged one
        // plays as a clip without curves.
        const char* reason = nullptr;
        if (!ValidateClip(*runtimeClip, &reason))
        {
            LogStringOnce(FormatString("The animation clip (instance %d) cannot be played: %s.", facts.instanceID,
                              reason != nullptr ? reason : "it is damaged")
                              .c_str(),
                kLogModeError, facts.instanceID);
            continue;
        }
        if (runtimeClip->m_Clip.IsNull())
            continue;
        const uint32_t curveCount = bindings.m_UseStoredCurveCounts != 0 ? entry.m_Bindings.m_CurveCount : GetClipCurveCount(*runtimeClip);
        // Only the address of the table entry is kept, so the binding table has to stay in place
        // until FreeBoundMemory drops the pointer.
        m_ClipBindings = &entry.m_Bindings;
        m_RuntimeClip = runtimeClip;
        const bool memoryMade = InitClipMemory(m_ClipMemory, *runtimeClip->m_Clip.Get(), curveCount, GetAllocator());
        // The samples of one evaluation, kept with the clip memory: one job
        // evaluates a tree at a time, and taking them from the temporary
        // stack on every evaluation cost as much as sampling a small clip.
        m_Samples = memoryMade ? CreateClipOutput(*runtimeClip->m_Clip.Get(), GetAllocator()) : nullptr;
        // Covers a failure of either allocation. The runtime clip stays set, so the length can
        // still be read; this is why Evaluate tests the samples as well as the runtime clip.
        if (m_Samples == nullptr)
            FreeClipMemory(m_ClipMemory, GetAllocator());
        else
            m_SamplesEveryCurve = SamplesEveryCurve(*runtimeClip->m_Clip.Get(), m_ClipMemory) ? 1 : 0;
        break;
    }
    return AnimationPlayable::Bind(bindings);
}

// Leaves m_Clip in place so that the playable can be bound again, and clears every pointer taken
// at bind so that a later Evaluate takes the path without a clip.
void AnimationClipPlayable::FreeBoundMemory()
{
    DestroyClipOutput(m_Samples, GetAllocator());
    m_Samples = nullptr;
    FreeClipMemory(m_ClipMemory, GetAllocator());
    m_RuntimeClip = nullptr;
    m_ClipBindings = nullptr;
    m_SamplesEveryCurve = 0;
}

void AnimationClipPlayable::Unbind()
{
    if (IsBound())
        FreeBoundMemory();
    // Done whether or not the playable was bound, unlike the freeing of the bound memory.
    ReleaseScriptHandle();
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
}

const ClipMuscleConstant* AnimationClipPlayable::RuntimeClipOf(const AnimationClip* clip)
{
    return DescribeClip(clip).runtimeClip;
}

float AnimationClipPlayable::LengthOf(const AnimationClip* clip)
{
    const ClipMuscleConstant* runtimeClip = RuntimeClipOf(clip);
    // A clip that starts at 0.5 and stops at 2.0 has length 1.5, not 2.0.
    return runtimeClip != nullptr ? runtimeClip->m_StopTime - runtimeClip->m_StartTime : 0.0f;
}

int32_t AnimationClipPlayable::InstanceIDOf(const AnimationClip* clip)
{
    return DescribeClip(clip).instanceID;
}

// Takes a time counted in clip lengths and answers clip seconds. It reads the runtime clip
// unchecked, so the clip must be bound. `forceLoop` treats the clip as looping whatever its own
// flag says, and the playable's cycle offset is added to the clip's.
float AnimationClipPlayable::MapClipTime(float normalized, bool forceLoop, float* wholeCycles) const
{
    float fraction = 0.0f;
    float whole = 0.0f;
    const ClipMuscleConstant& clip = *m_RuntimeClip;
    const float t = ComputeClipTime(normalized, clip.m_StartTime, clip.m_StopTime, m_CycleOffset + clip.m_CycleOffset,
        forceLoop || clip.m_LoopTime, m_Direction, fraction, whole, normalized < 0.0f);
    if (wholeCycles != nullptr)
        *wholeCycles = whole;
    return t;
}

// Times are handed on in clip lengths: 3 s into a 2 s clip becomes 1.5. A clip of zero length
// gives 0 instead of a division by zero.
[[gnu::hot]]
ClipInput AnimationClipPlayable::MakeClipInput(const PlayableEvaluationInput& input) const
{
    ClipInput clipInput;
    const float length = ClipLength();
    clipInput.time = length != 0.0f ? m_Time / length : 0.0f;
    clipInput.previousTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    if (input.m_FrameParameters != nullptr)
    {
        // Clamped to 0-5, so -1 becomes 0 and 9 becomes 5. Without frame parameters the target
        // fields keep the defaults of ClipInput.
        clipInput.targetIndex = std::min(std::max(input.m_FrameParameters->m_TargetIndex, 0), 5);
        clipInput.targetTime = input.m_FrameParameters->m_TargetTime;
    }
    clipInput.direction = m_Direction;
    clipInput.mirror = m_Mirror;
    // Just the playable's own offset, whereas Evaluate and MapClipTime add the clip's offset to it
    // themselves.
    clipInput.cycleOffset = m_CycleOffset;
    return clipInput;
}

void AnimationClipPlayable::EvaluateWithoutClip(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput& out) const
{
    // Nothing written, motion and poses reset; without the default-values
    // flag every value is written from the defaults instead.
    BeginPlayableEvaluation(constant, input, out);
    if (m_UseDefaultValues != 0)
        return;
    // The mask is set for all values first because the copy below goes by it. The defaults of the
    // input take precedence over those of the constant.
    SetValueArrayMask(*out.m_Mask, 1);
    const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
    if (defaults != nullptr)
        CopyValueArrayMasked(*defaults, *out.m_Values, *out.m_Mask);
}

void AnimationClipPlayable::EvaluateHumanoid(const PlayableEvaluationConstant&, const PlayableEvaluationInput& input,
    const ClipInput& clipInput, const float* curves, const ValueArray*, PlayableEvaluationOutput& out)
{
    if (out.m_Motion == nullptr || out.m_Pose == nullptr)
        return;
    const ClipMuscleConstant& clip = *m_RuntimeClip;
    MotionOutput& motion = *out.m_Motion;
    HumanPose& pose = *out.m_Pose;
    EvaluateHumanClip(clip, clipInput, curves, motion, pose, m_ClipMemory);
    // An additive clip yields the pose's difference from a reference pose. A stored reference pose
    // is preferred; without one, the reference is built from the clip's delta start values.
    if (input.m_Additive != 0)
    {
        HumanPose reference;
        ResetHumanPose(reference);
        if (clip.m_ValueArrayReferencePose.size() > 0)
            ReferencePoseFromCurves(clip, clip.m_ValueArrayReferencePose.begin(), reference);
        else
            ReferencePoseFromDeltaStart(clip, clip.m_ValueArrayDelta.begin(), reference);
        if (clip.m_Mirror)
            HumanPoseMirror(reference);
        // The reference's root in the frame the clip's motion placed.
        reference.m_RootX = XformMul(motion.m_MotionX, reference.m_RootX);
        HumanPoseSub(pose, pose, reference);
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = xform();
        // This has to follow the placing of the reference root, which reads m_MotionX. What
        // remains of an additive clip is its pose difference, without its motion.
        ResetMotionOutput(motion);
    }
    // Copied last, so that the second pose also holds the additive difference.
    if (out.m_SecondPose != nullptr)
        CopyHumanPose(*out.m_SecondPose, pose, false);
}

// Must run after the values are sampled, since the gravity weight may come from them, and in
// Evaluate it runs before the reference is subtracted, so it sees the sampled value.
void AnimationClipPlayable::FinishMotion(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput& out) const
{
    if (out.m_Motion == nullptr)
        return;
    MotionOutput& motion = *out.m_Motion;
    // A negative index means that no gravity value exists. An animated value, one whose mask is
    // set, wins; otherwise a humanoid or an avatar with a root motion bone gets 1 or 0 from the
    // clip's Y loop-blend flag, and anything else gets 1.
    const int32_t gravity = constant.m_GravityWeightIndex;
    const bool hasRootNode = constant.m_AvatarConstant != nullptr && constant.m_AvatarConstant->m_RootMotionBoneIndex != -1;
    const ValueConstant* gravityValue =
        gravity >= 0 && constant.m_Values != nullptr && (uint32_t)gravity < constant.m_Values->m_ValueArray.size()
        ? &constant.m_Values->m_ValueArray[(uint32_t)gravity] : nullptr;
    if (gravityValue != nullptr && gravityValue->m_Index < out.m_Values->m_FloatCount && out.m_Mask->m_FloatValues.Get()[gravityValue->m_Index] != 0)
        motion.m_GravityWeight = out.m_Values->m_FloatValues.Get()[gravityValue->m_Index];
    else if (constant.m_Humanoid || hasRootNode)
        motion.m_GravityWeight = m_RuntimeClip->m_LoopBlendPositionY ? 1.0f : 0.0f;
    else
        motion.m_GravityWeight = 1.0f;
    // The gravity weight above is set even when this flag leaves the velocities unscaled.
    if (input.m_FrameParameters != nullptr && input.m_FrameParameters->m_AnimatorFlag2)
        return;
    // Scales both velocities by the step's delta time: 3 at a delta of 0.5 becomes 1.5. Running it
    // twice on one output would scale them twice.
    const float4 dt = {motion.m_DeltaTime, motion.m_DeltaTime, motion.m_DeltaTime, motion.m_DeltaTime};
    motion.m_Velocity = motion.m_Velocity * dt;
    motion.m_AngularVelocity = motion.m_AngularVelocity * dt;
}

// Inline: each clip of a blend asks it once a frame.
[[gnu::always_inline]] inline ClipOutput& AnimationClipPlayable::Sample(float time)
{
    // The shared buffer may be null, and then the clip's own samples serve. A result in the shared
    // buffer holds only until the thread samples another clip into it.
    ClipOutput* shared = m_SamplesEveryCurve != 0 ? SharedSamples(m_RuntimeClip->m_Clip.Get()->GetCurveCount()) : nullptr;
    return SampleInto(time, shared != nullptr ? *shared : *m_Samples);
}

[[gnu::always_inline]] inline ClipOutput& AnimationClipPlayable::SampleInto(float time, ClipOutput& sampled)
{
    // The clip memory belongs to this playable even when the samples are shared, so one playable
    // must not be sampled by two threads at once.
    SampleClip(*m_RuntimeClip->m_Clip.Get(), time, m_ClipMemory, sampled);
    return sampled;
}

uint32_t AnimationClipPlayable::SharedCurveCount() const
{
    return m_SamplesEveryCurve != 0 && m_RuntimeClip != nullptr ? m_RuntimeClip->m_Clip.Get()->GetCurveCount() : 0;
}

[[gnu::hot]]
const float* AnimationClipPlayable::SampleValues(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, float time,
    PlayableEvaluationOutput& out)
{
    const ClipOutput& sampled = Sample(time);
    // The last argument inverts the flag: with m_UseDefaultValues set, unanimated values get mask
    // 0; cleared, they are written from the defaults with mask 1. DefaultsFor dereferences the
    // constant's defaults unless it picks the input's, so those must not be null.
    ClipValuesToValueArray(DefaultsFor(constant, input), sampled, *m_ClipBindings, (uint32_t)constant.m_ObjectReferenceEntrySize, *out.m_Values,
        *out.m_Mask, m_UseDefaultValues != 0 ? 0 : 1);
    return sampled.values;
}

[[gnu::hot]]
void AnimationClipPlayable::BlendValues(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input, float w, ValueArray& out,
    ValueArrayWeight& weights, ValueArrayMask& mask, ClipOutput* shared)
{
    // Samples at the same ValuesTime as the short path of Evaluate, which keeps a direct blend
    // equal to evaluating first and blending after. A clip that leaves some curves unwritten uses
    // its own samples even when a shared buffer is passed.
    const ClipOutput& sampled = SampleInto(ValuesTime(), m_SamplesEveryCurve != 0 && shared != nullptr ? *shared : *m_Samples);
    ClipValuesBlend(DefaultsFor(constant, input), sampled, *m_ClipBindings, (uint32_t)constant.m_ObjectReferenceEntrySize,
        m_UseDefaultValues != 0 ? 0 : 1, w, out, weights, mask);
}

[[gnu::hot]]
void AnimationClipPlayable::Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    PlayableEvaluationOutput& out = **output;
    if (m_RuntimeClip == nullptr || m_Samples == nullptr)
        return EvaluateWithoutClip(constant, input, out);
    const ClipMuscleConstant& clip = *m_RuntimeClip;
    const bool humanoid = constant.m_Humanoid != 0;
    const bool rootMotion = constant.m_RootMotion != 0;
    const bool additive = input.m_Additive != 0;
    float fraction = 0.0f;
    float whole = 0.0f;
    // Most clips only write their curves' values: no motion, pose, delta or
    // loop blend reads the rest of the clip input.
    if (!humanoid && !rootMotion && !additive && !(clip.m_LoopTime && clip.m_LoopBlend))
    {
        SampleValues(constant, input, ValuesTime(), out);
        return;
    }
    const ClipInput clipInput = MakeClipInput(input);
    // The same mapping as ValuesTime, repeated here because the loop blend below needs `fraction`,
    // which ValuesTime discards.
    const float t = ComputeClipTime(clipInput.time, clip.m_StartTime, clip.m_StopTime, m_CycleOffset + clip.m_CycleOffset, clip.m_LoopTime,
        m_Direction, fraction, whole, clipInput.time < 0.0f);
    // The humanoid case comes first: its motion is completed by EvaluateHumanClip, so the generic
    // root motion runs only for a clip that is not evaluated as humanoid.
    if (humanoid && out.m_Motion != nullptr)
        SamplePreviousPlacements(clip, clipInput, *out.m_Motion, m_ClipMemory);
    else if (rootMotion && out.m_Motion != nullptr)
        EvaluateClipRootMotion(clip, clipInput, *out.m_Motion, m_ClipMemory);

    const float* sampled = SampleValues(constant, input, t, out);
    memory::KinetraAllocator temporary(kMemTempAlloc);
    DeltaValues* deltas = nullptr;
    // Additive clips need the reference, looping blended clips the start and stop values. This
    // follows SampleValues because the collection reads the mask written there. If the allocation
    // fails, the evaluation carries on without these corrections.
    if (additive || (clip.m_LoopTime && clip.m_LoopBlend))
        if (void* storage = temporary.Allocate(sizeof(DeltaValues), alignof(DeltaValues)))
            deltas = new (storage) DeltaValues(constant, clip, *m_ClipBindings, *out.m_Mask, temporary);
    const bool haveDeltas = deltas != nullptr && deltas->complete;
    const bool loopBlend = haveDeltas && clip.m_LoopTime && clip.m_LoopBlend;
    if (humanoid)
        EvaluateHumanoid(constant, input, clipInput, sampled, haveDeltas ? deltas->reference : nullptr, out);
    else if (additive && out.m_Motion != nullptr && constant.m_AvatarConstant != nullptr && constant.m_AvatarConstant->m_RootMotionBoneIndex != -1)
        ResetMotionOutput(*out.m_Motion);
    if (humanoid || rootMotion)
        FinishMotion(constant, input, out);
    // Both corrections work in place on the sampled values and their mask, so they come after
    // every step that reads the plain samples.
    if (additive && haveDeltas)
        SubtractReferenceValues(*deltas->reference, *out.m_Values, *out.m_Mask);
    if (loopBlend)
        ApplyLoopBlendValues(*deltas->start, *deltas->stop, *out.m_Values, fraction, *out.m_Mask);
    if (deltas != nullptr)
    {
        // The destructor comes before the deallocation because it reads the array pointers stored
        // in this block.
        deltas->~DeltaValues();
        temporary.Deallocate(deltas);
    }
}

void AnimationClipPlayable::CollectClipInfos(float weight, dynamic_array<ClipInfoRecord>& infos)
{
    // The mode is tested by its low two bits: kStateEntered, 25, has bit 0 set; kStateLeft, 26,
    // has bit 1; kStateRunningAfterSelector, 28, and kNoEvent, 128, have neither.
    const bool fromStart = (m_EventMode & 1) != 0;
    const bool untilTransitionEnd = (m_EventMode & 2) != 0;
    const AnimationClipFacts facts = DescribeClip(m_Clip);
    // A clip at zero weight is still reported when its state is entered or left, so that events on
    // those frames are not lost. When nothing is reported here, the base still collects its own.
    if (m_Clip == nullptr || m_RuntimeClip == nullptr || !facts.hasEvents || !(weight > 0.0f || fromStart || untilTransitionEnd))
        return AnimationPlayable::CollectClipInfos(weight, infos);
    ClipInfoRecord record;
    record.clip = m_Clip;
    record.stateInfo = m_StateInfo;
    record.clipInstanceID = facts.instanceID;
    record.weight = weight;
    // A reversed clip reports a negative speed: direction -1 with multiplier 2 gives -2.
    record.speed = m_Direction * m_StateInfo.m_SpeedMultiplier;
    // A zero length is replaced by 1 to keep the divisions below defined.
    const float length = ClipLength() != 0.0f ? ClipLength() : 1.0f;
    record.time = MapClipTime(m_Time / length, false, nullptr);
    record.previousTime = MapClipTime(m_PreviousTime / length, false, nullptr);
    if (fromStart)
    {
        // Widened so that an event on the state's first or last frame lies
        // inside the reported range.
        if (record.time == 0.0f || record.previousTime == 0.0f)
            record.previousTime = -1e-06f;
        else if (record.time == 1.0f || record.previousTime == 1.0f)
            record.previousTime = 1.000001f;
    }
    else if (untilTransitionEnd && m_RuntimeClip->m_LoopTime && m_StateMachineMemory != nullptr)
    {
        float cycles = 0.0f;
        const float mapped = MapClipTime(m_StateMachineMemory->m_TransitionStartTime, true, &cycles);
        // A fixed transition duration is used as it stands, while any other is a share of the
        // clip's length: 0.25 of a 2 s clip is 0.5 s.
        const float duration = m_StateMachineMemory->m_TransitionDuration * (m_StateMachineMemory->m_FixedTransition ? 1.0f : length);
        // A start that maps to 0 after whole cycles counts as the end of the cycle and not its
        // beginning. With length 2 and duration 0.5, that gives 2.5 instead of 0.5, which then
        // fails the test against a stop time of 2.
        const float value = mapped + (cycles != 0.0f && mapped == 0.0f ? length : 0.0f) + duration;
        if (value <= m_RuntimeClip->m_StopTime)
        {
            // The reported range is cut off where the transition ends. The previous time is pulled
            // back with it: with an end at 1.2 and a previous time of 1.5, both become 1.2 and the
            // range does not run backwards.
            record.time = value;
            if (record.previousTime > value)
                record.previousTime = value;
        }
    }
    infos.push_back(record);
    AnimationPlayable::CollectClipInfos(weight, infos);
}
