#pragma once

#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/EvaluationScratch.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ClipValues.h"

struct ClipMuscleConstant;
namespace kinetra
{
struct ClipBindings;
struct StateMachineMemory;
}

// Samples one clip into the evaluation output. The state machine sets its
// clip, pauses it (so the director's prepare frame does not advance it)
// and writes its times, direction, mirror, cycle offset, default-values
// flag, event mode and state information as the state plays.
class AnimationClipPlayable : public AnimationPlayable
{
public:
    // The event codes of a state, the clip's event mode.
    enum : int32_t
    {
        kNoEvent = 128,
        kStateEntered = 25,
        kStateRunningAfterSelector = 28,
        kStateLeft = 26,
    };

    AnimationClipPlayable() { m_Kind = kClipKind; }

    void SetClip(AnimationClip* clip) { m_Clip = clip; }
    AnimationClip* GetClip() const { return m_Clip; }
    Object* GetAsset() const override;
    void SetEventMode(int32_t code) override { m_EventMode = code; }
    AnimationClipPlayable* AsClipPlayable() override { return this; }

    // Rounded to float; the old time becomes the previous time.
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    // While playing, once per frame number: time += speed × the frame's delta.
    void PrepareFrame(const DirectorFrameData& frame) override;

    bool Bind(const kinetra::PlayableEvaluationConstant& bindings) override;
    void Unbind() override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;
    // True when evaluating with `constant` and `input` writes the clip's
    // values and nothing else (no motion, pose, deltas or loop blend): the
    // evaluation then comes to what BlendValues adds.
    bool WritesValuesOnly(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input) const
    {
        return constant.m_Humanoid == 0 && constant.m_RootMotion == 0 && input.m_Additive == 0 && SamplesValuesOnly();
    }
    // The part of WritesValuesOnly that stands while the clip is bound: a
    // bound runtime clip without loop blend.
    bool SamplesValuesOnly() const
    {
        return m_RuntimeClip != nullptr && m_Samples != nullptr && !(m_RuntimeClip->m_LoopTime && m_RuntimeClip->m_LoopBlend);
    }
    // Where WritesValuesOnly holds: what Evaluate writes, added at weight
    // `w` into a blend's sums as ValueArrayBlend adds an output, without
    // writing an output first.
    // `shared`, when not null, is the thread's shared samples (SharedSamples)
    // grown to at least SharedCurveCount.
    void BlendValues(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input, float w,
        kinetra::ValueArray& out, kinetra::ValueArrayWeight& weights, kinetra::ValueArrayMask& mask, kinetra::ClipOutput* shared);
    // Where WritesValuesOnly holds: what BlendValues adds, as one source of
    // kinetra::ClipValuesBlendAll. Inline: a mixer over clips asks it of
    // each clip every frame.
    void ValuesSource(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input, float w,
        kinetra::ClipOutput* shared, kinetra::ClipBlendSource& source) const
    {
        source.clip = m_RuntimeClip->m_Clip.Get();
        source.memory = &m_ClipMemory;
        source.samples = m_SamplesEveryCurve != 0 && shared != nullptr ? shared : m_Samples;
        source.bindings = m_ClipBindings;
        source.defaults = &DefaultsFor(constant, input);
        source.time = ValuesTime();
        source.weight = w;
        source.unboundMask = m_UseDefaultValues != 0 ? 0 : 1;
    }
    // The clip seconds a values-only evaluation samples at (a bound clip).
    float ValuesTime() const
    {
        const ClipMuscleConstant& clip = *m_RuntimeClip;
        const float length = ClipLength();
        const float time = length != 0.0f ? m_Time / length : 0.0f;
        float fraction = 0.0f;
        float whole = 0.0f;
        return kinetra::ComputeClipTime(time, clip.m_StartTime, clip.m_StopTime, m_CycleOffset + clip.m_CycleOffset, clip.m_LoopTime,
            m_Direction, fraction, whole, time < 0.0f);
    }
    // The curves this bound clip samples into the thread's shared samples;
    // 0 when it samples into its own.
    uint32_t SharedCurveCount() const;
    // The samples of one clip evaluation, one buffer per thread that every
    // clip the thread evaluates writes and reads at once, grown to at least
    // `curveCount`; null on a thread without a slot or when it cannot grow.
    // Its address stands while the process runs. One buffer per thread: it
    // stays in the nearest cache, where each clip's own buffer came cold.
    static kinetra::ClipOutput* SharedSamples(uint32_t curveCount) { return SharedClipSamples(curveCount); }
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectClipInfos(float weight, dynamic_array<ClipInfoRecord>& infos) override;

    const ClipMuscleConstant* GetRuntimeClip() const { return m_RuntimeClip; }

    // What the animation module says of a clip: its runtime clip (null
    // without one), its length in seconds (0 without a runtime clip) and its
    // instance ID.
    static const ClipMuscleConstant* RuntimeClipOf(const AnimationClip* clip);
    static float LengthOf(const AnimationClip* clip);
    static int32_t InstanceIDOf(const AnimationClip* clip);
    // The bound runtime clip's length, else what the module says of the clip.
    float GetLength() const { return m_RuntimeClip != nullptr ? ClipLength() : LengthOf(m_Clip); }

    // Written by the state machine. Ordered to leave little padding, so
    // that the whole playable fits three cache lines.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Direction = 1.0f;
    float m_CycleOffset = 0.0f;

private:
    // Every step that gives the clip its time reads its length, and every
    // layer plan refresh its time mapping, from here; sampling reads the
    // clip memory: on the line of the times and the state's normalized
    // time, so that a step that only advances the clip, and the evaluation
    // after it, touch one line of it. Mutable as the stream cache it leads
    // to: the const gathering of a plan's sources hands it to sampling.
    mutable kinetra::ClipMemory m_ClipMemory;
    const ClipMuscleConstant* m_RuntimeClip = nullptr;

public:
    kinetra::StateInfoRecord m_StateInfo;
    int32_t m_EventMode = kNoEvent;
    float m_Speed = 1.0f;
    uint8_t m_Mirror = 0;
    // Set: values the clip does not animate stay unwritten (mask 0).
    uint8_t m_UseDefaultValues = 1;
    // Set while bound when a sample writes every curve of the clip, so that
    // the thread's shared sample buffer serves (nothing stale is read).
    uint8_t m_SamplesEveryCurve = 0;
    // Set once a controller's layer plan has read this clip's time: from
    // then on a write of it from outside a step must drop the plans. A clip
    // no plan reads changes nothing any plan holds.
    mutable uint8_t m_InLayerPlan = 0;
    const kinetra::StateMachineMemory* m_StateMachineMemory = nullptr;

protected:
    void FreeBoundMemory() override;

private:
    float ClipLength() const { return m_RuntimeClip != nullptr ? m_RuntimeClip->m_StopTime - m_RuntimeClip->m_StartTime : 0.0f; }
    kinetra::ClipInput MakeClipInput(const kinetra::PlayableEvaluationInput& input) const;
    // The bound clip sampled at `time` (clip seconds), one value per curve.
    kinetra::ClipOutput& Sample(float time);
    // The same into `sampled`, which holds every curve of the clip.
    kinetra::ClipOutput& SampleInto(float time, kinetra::ClipOutput& sampled);
    // The values unanimated curves leave.
    const kinetra::ValueArray& DefaultsFor(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input) const
    {
        return m_UseDefaultValues == 0 && input.m_DefaultValues != nullptr ? *input.m_DefaultValues : *constant.m_DefaultValues;
    }
    // Samples the bound clip at `time` (clip seconds) and writes its curves'
    // values into `out`; answers the samples, one per curve.
    const float* SampleValues(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input, float time,
        kinetra::PlayableEvaluationOutput& out);
    void EvaluateWithoutClip(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput& out) const;
    void EvaluateHumanoid(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        const kinetra::ClipInput& clipInput, const float* curves, const kinetra::ValueArray* reference,
        kinetra::PlayableEvaluationOutput& out);
    void FinishMotion(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput& out) const;
    float MapClipTime(float normalized, bool forceLoop, float* wholeCycles) const;

    int32_t m_LastPreparedFrame = -1;
    const kinetra::ClipBindings* m_ClipBindings = nullptr;
    // Made at bind with the clip memory, and only with it: not null while
    // the clip memory stands.
    kinetra::ClipOutput* m_Samples = nullptr;
    AnimationClip* m_Clip = nullptr;
};
static_assert(sizeof(AnimationClipPlayable) <= 3 * AnimationPlayable::kPlayableAlignment, "a clip playable fits three cache lines");
