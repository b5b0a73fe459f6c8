/*
 * Tracks the playback of one clip in the legacy animation component: unwrapped and wrapped time,
 * weight, fading and a cursor into the clip's events. UpdateTime drives it by advancing the time,
 * firing the events passed and then running fades; a result of 1 means a fade ended and stopped
 * the state. Setting the time raises kTimeSet, which makes the next FireEvents place the cursor
 * anew. Event handlers may change the state in mid-update, so the code checks after each call
 * whether the time was moved. Curve slots point into the clip's records, so a clip change asks for
 * a rebind.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/TimeSeam.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kWeightThreshold = 0.0001f;
// Just above the mixer's minimum of 0.0001: a state that alone drives a value is still normalised
// to full weight, while beside normally weighted states it hardly counts.
const float kFinalSampleWeight = 0.0001001f;
const float kImmediateFadeSpeed = 100000.0f;

int Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The modes left out, default and once, are those that reach a stop time and fade out by
// themselves.
bool IsRepeatingOrHolding(int wrapMode)
{
    return wrapMode != StateWrap::kDefault && wrapMode != StateWrap::kOnce;
}
}

AnimationState::AnimationState()
    : m_ScriptHandle(0), m_CurveSlots(nullptr), m_CurveSlotCount(0), m_Weight(0.0f), m_WrappedTime(0.0f),
      m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0), m_Speed(1.0f), m_StopTime(0.0f), m_AutoFadeOutLength(0.0f),
      m_FadeTarget(0.0f), m_Flags(0), m_EventIndex(-1), m_DirtyBits(0), m_WrapMode(StateWrap::kDefault), m_FadeSpeed(0.0f),
      m_StoppedWrappedTime(0.0f), m_SavedWeight(0.0f), m_ClipRange(0.0f, 1.0f), m_Clip(nullptr),
      m_ClipUserNode(this), m_Name(), m_ParentName()
{
}

AnimationState::~AnimationState()
{
    ReleaseCurveSlots();
    // The clip's list must not keep a node of a destroyed state, as OnAnimationClipChanged walks
    // it.
    m_ClipUserNode.RemoveFromList();
    if (m_ScriptHandle != 0)
    {
        const AnimationEventHooks& hooks = GetAnimationEventHooks();
        if (hooks.releaseStateWrapper != nullptr)
            hooks.releaseStateWrapper(*this, m_ScriptHandle);
        m_ScriptHandle = 0;
    }
}

// Caches the clip's time range and whether it has events; m_Clip must not be null. It has to run
// again when the clip changes.
void AnimationState::ReadClip()
{
    m_ClipRange = m_Clip->GetCurveTimeRange();
    SetFlag(kHasEvents, !m_Clip->GetEvents().empty());
}

void AnimationState::Init(const char* name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    SetFlag(kIsClone, isClone);
    m_Clip = clip;
    // Without a clip the name is not taken, and the time range stays as it was.
    if (clip != nullptr)
    {
        ReadClip();
        clip->GetStates().push_front(m_ClipUserNode);
        m_Name = name;
    }
    m_Weight = 0.0f;
    m_AutoFadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    SetFlag(kFading | kEnabled | kStopWhenFaded | kQueuedClone | kAutoFadeOutStarted | kPendingDelete | kSeekFailed,
        false);
    // Makes the first FireEvents search for the event at the start time.
    SetFlag(kTimeSet, true);
    // Needs the speed and clip range set above, because it also derives the stop time from them.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    // Time 0 may lie outside the clip: with a range starting at 0.5 and mode once, the wrapped
    // time begins at 0.5.
    m_WrappedTime = WrapTime(0.0f, m_ClipRange, m_WrapMode);
    m_DirtyBits = kRebindCurves | kResortStates;
}

void AnimationState::AllocateCurveSlots(size_t count)
{
    // Must precede the change of kOwnsCurveSlots, which still describes the old array here and
    // decides whether it is freed.
    ReleaseCurveSlots();
    if (count != 0)
    {
        m_CurveSlots = static_cast<void**>(KEMRA_MALLOC(kMemAnimation, sizeof(void*) * count));
        memset(m_CurveSlots, 0, sizeof(void*) * count);
    }
    m_CurveSlotCount = count;
    SetFlag(kOwnsCurveSlots, true);
}

void AnimationState::ReleaseCurveSlots()
{
    if (HasFlag(kOwnsCurveSlots) && m_CurveSlots != nullptr)
        KEMRA_FREE(kMemAnimation, m_CurveSlots);
    m_CurveSlots = nullptr;
    m_CurveSlotCount = 0;
}

void AnimationState::ShareCurveSlots(const AnimationState& source)
{
    // Releasing before the ownership flag is cleared frees an array this state owned; the other
    // order would leak it. The borrowed pointer lasts only until the source releases its slots.
    ReleaseCurveSlots();
    m_CurveSlots = source.m_CurveSlots;
    m_CurveSlotCount = source.m_CurveSlotCount;
    SetFlag(kOwnsCurveSlots, false);
}

float AnimationState::WrapTime(float t, std::pair<float, float> range, int wrapMode)
{
    const float begin = range.first;
    const float end = range.second;
    // The range is half open, so a time equal to the end goes on to the switch: loop turns it into
    // the beginning, while once and ping-pong give the end.
    if (begin <= t && t < end)
        return t;
    const float length = end - begin;
    const float relative = t - begin;
    switch (wrapMode)
    {
        case StateWrap::kOnce:
        case StateWrap::kClampForever:
            return t >= end ? end : begin;
        case StateWrap::kLoop:
            if (length <= 0.0f)
                return begin;
            // Floor makes this work for negative offsets too. With range 1 to 3, t = 6 gives 1 +
            // (5 - 2 * 2) = 2, and t = -0.5 gives 1 + (-1.5 + 2) = 1.5.
            return begin + (relative - length * std::floor(relative / length));
        case StateWrap::kPingPong:
        {
            if (length <= 0.0f)
                return begin;
            // Folds over a full there-and-back period. With range 0 to 2, t = 3 gives m = 3 and a
            // result of 2 - |3 - 2| = 1, on the way back.
            const float m = relative - 2.0f * length * std::floor(relative / (2.0f * length));
            return begin + (length - std::fabs(m - length));
        }
        default:
            return t;
    }
}

// Numbers the legs of ping-pong play; odd legs run the clip backward. An empty range counts as leg
// 0.
int AnimationState::PingPongCycle(double time) const
{
    const double length = (double)m_ClipRange.second - (double)m_ClipRange.first;
    if (length <= 0.0)
        return 0;
    float n = (float)((time - m_ClipRange.first) / length);
    // Casting truncates toward zero, so negative values are shifted first: -0.5 becomes about -1.5
    // and then leg -1, while 2.5 is simply leg 2.
    if (n < 0.0f)
        n += -0.99999994f;
    return (int)n;
}

void AnimationState::RecomputeStopTime()
{
    // An infinite stop time is never passed. For the ending modes the stop is the edge that play
    // moves toward, the start of the range when speed is negative.
    if (IsRepeatingOrHolding(m_WrapMode))
        m_StopTime = m_Speed >= 0.0f ? kInfinity : -kInfinity;
    else
        m_StopTime = m_Speed >= 0.0f ? m_ClipRange.second : m_ClipRange.first;
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime((float)time, m_ClipRange, m_WrapMode);
    SetFlag(kTimeSet, true);
    SetFlag(kSeekFailed, false);
}

void AnimationState::SetSpeed(float speed)
{
    // Both flags together mean a handler set the speed to 0 on an event and the cursor still rests
    // on it. Resuming steps off that event so it does not fire twice: parked on index 2, a
    // negative speed moves to 1, or to 3 on an odd ping-pong leg, where the clip runs the other
    // way.
    if (HasFlag(kTimeSet) && HasFlag(kSeekFailed) && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == StateWrap::kPingPong && (PingPongCycle(m_Time) & 1) != 0)
            direction = -direction;
        SetFlag(kTimeSet | kSeekFailed, false);
        m_EventIndex += direction;
    }
    else if (Sign(speed) != Sign(m_Speed))
    {
        SetFlag(kTimeSet, true);
        SetFlag(kSeekFailed, false);
    }
    m_Speed = speed;
    RecomputeStopTime();
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime((float)m_Time, m_ClipRange, m_WrapMode);
    RecomputeStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Time spent disabled must not count as play time. If the last update was at 10 and enabling
    // happens at 15, an update at 15.02 advances by 0.02 and not by 5.02.
    if (enabled && !HasFlag(kEnabled))
        m_LastGlobalTime = GetTimeSource().GetCurTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kFading | kAutoFadeOutStarted, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Weight change per second: from 0.2 to 1 in 0.4 seconds is 2. Lengths of a millisecond or
    // less use a huge speed and avoid dividing by zero.
    const float newSpeed = (double)length > 0.001 ? (target - m_Weight) / length : (target - m_Weight) * kImmediateFadeSpeed;
    // Repeating a request must not slow a running fade. A fade from 0 to 1 in 0.5 seconds has
    // speed 2; asking again at weight 0.5 would give 1, so 2 is kept.
    const bool keepRunning = HasFlag(kFading) && std::fabs(m_FadeTarget - target) <= kWeightThreshold &&
        std::fabs(m_FadeSpeed) > std::fabs(newSpeed);
    if (!keepRunning)
        m_FadeSpeed = newSpeed;
    // Already at the target the speed would be 0 and the fade would never pass it; a large speed
    // lets the next update finish and snap to the target.
    if (std::fabs(m_FadeSpeed) <= kWeightThreshold)
        m_FadeSpeed = kImmediateFadeSpeed;
    SetFlag(kAutoFadeOutStarted, false);
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    m_FadeTarget = target;
}

void AnimationState::Stop()
{
    // Tested before the flags are cleared below, since only a queued clone that was still enabled
    // is marked for deletion.
    if (HasFlag(kEnabled) && HasFlag(kQueuedClone))
        SetFlag(kPendingDelete, true);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_ClipRange, m_WrapMode);
    SetFlag(kFading | kEnabled | kStopWhenFaded | kSeekFailed, false);
    SetFlag(kTimeSet, true);
}

void AnimationState::SetLayer(int layer)
{
    m_Layer = layer;
    m_DirtyBits |= kResortStates;
}

// Returns 1 only when the fade ended and also stopped the state. The weight may overshoot during
// the step but is set to the exact target on completion.
int AnimationState::UpdateFading(float dt, bool finishNow)
{
    m_Weight += m_FadeSpeed * dt;
    const bool completed = finishNow || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) ||
        (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!completed)
        return 0;
    m_Weight = m_FadeTarget;
    SetFlag(kFading | kAutoFadeOutStarted, false);
    if (!HasFlag(kStopWhenFaded))
        return 0;
    // Stop rewinds the time, so the position is saved first for BeginFinalSample.
    m_StoppedWrappedTime = m_WrappedTime;
    Stop();
    return 1;
}

int AnimationState::EventCount() const
{
    return m_Clip != nullptr ? (int)m_Clip->GetEvents().size() : 0;
}

// Places the cursor on the first event at or after the wrapped time, or at or before it when going
// backward. With events at 0.2, 0.5 and 0.8, time 0.6 gives index 2 forward and 1 backward; time
// 0.5 gives 1 both ways.
void AnimationState::SeekEvent(bool forward)
{
    const AnimationEvents& events = m_Clip->GetEvents();
    int found = -1;
    if (forward)
    {
        for (size_t i = 0; i < events.size() && found == -1; ++i)
            if (events[i].time >= m_WrappedTime)
                found = (int)i;
    }
    else
    {
        for (size_t i = events.size(); i > 0 && found == -1; --i)
            if (events[i - 1].time <= m_WrappedTime)
                found = (int)i - 1;
    }
    if (found != -1)
    {
        m_EventIndex = found;
        SetFlag(kTimeSet | kSeekFailed, false);
        return;
    }
    SetFlag(kTimeSet, false);
    SetFlag(kSeekFailed, true);
}

// Fires events from the cursor up to and including toTime. Returns 1 when the walk ran its course,
// so the caller may go on past a wrap, and 0 when a handler took over the time or the clip went
// away. refClipTime and refTime name the same moment in clip time and in unwrapped time.
int AnimationState::FireEvents(float toTime, bool forward, Animation& owner, float refClipTime, double refTime,
    bool reversed)
{
    if (m_Clip == nullptr)
        return 1;
    if (HasFlag(kTimeSet) && !HasFlag(kSeekFailed))
        SeekEvent(forward);
    const float wrappedAtStart = m_WrappedTime;
    const int signAtStart = Sign(m_Speed);
    while (m_EventIndex >= 0 && m_EventIndex < EventCount())
    {
        // A copy, because the handler may change the clip's list while the event is in use.
        AnimationEvent event = m_Clip->GetEvents()[(size_t)m_EventIndex];
        if ((forward && event.time > toTime) || (!forward && event.time < toTime))
            return 1;
        FireEvent(event, owner, this, nullptr, nullptr);
        // The handler may have caused the clip to be detached, which leaves no list to walk.
        if (m_Clip == nullptr)
            return 0;
        const bool handlerMoved = HasFlag(kTimeSet) && !HasFlag(kSeekFailed);
        if (!handlerMoved)
        {
            m_EventIndex += forward ? 1 : -1;
            continue;
        }
        // The handler set a new position or kept the direction, so its time stands and the rest of
        // this step is dropped.
        if (Sign(m_Speed) == signAtStart || m_WrappedTime != wrappedAtStart)
            return 0;
        // Reversed on the event: continue from it in the new direction.
        const double offset = (double)event.time - (double)refClipTime;
        // Converts the event's clip time to unwrapped time. From clip time 0.2 at time 4.2, an
        // event at 0.5 gives 4.5; on a reversed leg, from clip time 0.8 at 1.2, an event at 0.5
        // gives 1.5.
        m_Time = refTime + (reversed ? -offset : offset);
        m_WrappedTime = event.time;
        if (m_Speed == 0.0f)
        {
            // Parks the cursor on this event until SetSpeed gets a nonzero speed and steps off it.
            SetFlag(kTimeSet | kSeekFailed, true);
            return 0;
        }
        m_EventIndex += forward ? -1 : 1;
        SetFlag(kTimeSet | kSeekFailed, false);
        return 0;
    }
    return 1;
}

int AnimationState::UpdateTime(double globalTime, Animation& owner)
{
    const float dt = (float)(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = m_Speed * dt;
    if (delta != 0.0f)
    {
        const double oldTime = m_Time;
        m_Time += delta;
        const float oldWrapped = m_WrappedTime;
        const float candidate = oldWrapped + delta;
        const bool forward = m_Speed >= 0.0f;
        const bool events = HasFlag(kHasEvents);
        const float begin = m_ClipRange.first;
        const float end = m_ClipRange.second;
        const double length = (double)end - (double)begin;
        float newWrapped = candidate;
        switch (m_WrapMode)
        {
            case StateWrap::kDefault:
                if (events)
                    FireEvents(newWrapped, forward, owner, 0.0f, 0.0, false);
                break;
            case StateWrap::kOnce:
            case StateWrap::kClampForever:
                // Derived from the unwrapped time, which keeps running past the range while the
                // wrapped time is held at its edge.
                newWrapped = m_Time >= end ? end : (m_Time < begin ? begin : (float)m_Time);
                if (events)
                    FireEvents((float)m_Time, forward, owner, 0.0f, 0.0, false);
                break;
            case StateWrap::kLoop:
                if (begin <= candidate && candidate < end)
                {
                    if (events)
                        FireEvents(candidate, forward, owner, oldWrapped, oldTime, false);
                    break;
                }
                if (length <= 0.0)
                {
                    newWrapped = begin;
                    break;
                }
                // Computed in double from the unwrapped time, so rounding does not build up over
                // many loops.
                newWrapped = (float)(begin + ((m_Time - begin) - length * std::floor((m_Time - begin) / length)));
                if (!events)
                    break;
                // Crossing the end takes two walks. With range 0 to 1, moving from 0.9 by 0.3
                // fires events up to 1, rewinds the cursor to 0 and then fires those up to 0.2.
                if (candidate >= end)
                {
                    if (FireEvents(end, true, owner, oldWrapped, oldTime, false) == 0)
                        break;
                    m_EventIndex = 0;
                    SetFlag(kTimeSet | kSeekFailed, false);
                    FireEvents(newWrapped, true, owner, newWrapped, m_Time, false);
                }
                else
                {
                    if (FireEvents(begin, false, owner, oldWrapped, oldTime, false) == 0)
                        break;
                    // The backward mirror: after the events down to the beginning, the cursor
                    // restarts at the last one.
                    m_EventIndex = EventCount() - 1;
                    SetFlag(kTimeSet | kSeekFailed, false);
                    FireEvents(newWrapped, false, owner, newWrapped, m_Time, false);
                }
                break;
            case StateWrap::kPingPong:
            {
                newWrapped = WrapTime((float)m_Time, m_ClipRange, StateWrap::kPingPong);
                if (!events || length <= 0.0)
                    break;
                const int oldCycle = PingPongCycle(oldTime);
                const int newCycle = PingPongCycle(m_Time);
                // The direction through the clip is the play direction flipped on odd legs:
                // positive speed on leg 1 moves backward through the clip.
                const bool inClipForward = forward != ((newCycle & 1) != 0);
                const bool reversed = (newCycle & 1) != 0;
                if (oldCycle == newCycle)
                {
                    FireEvents(newWrapped, inClipForward, owner, newWrapped, m_Time, reversed);
                    break;
                }
                const AnimationEvents& list = m_Clip->GetEvents();
                if (inClipForward)
                {
                    // The leg just left ran the opposite way, hence !reversed and the old
                    // reference times.
                    if (FireEvents(begin, false, owner, oldWrapped, oldTime, !reversed) == 0)
                        break;
                    // An event exactly at the turning point has just fired on the old leg, so the
                    // new leg starts behind it.
                    m_EventIndex = !list.empty() && list.front().time == begin ? 1 : 0;
                    SetFlag(kTimeSet | kSeekFailed, false);
                    FireEvents(newWrapped, true, owner, newWrapped, m_Time, reversed);
                }
                else
                {
                    if (FireEvents(end, true, owner, oldWrapped, oldTime, !reversed) == 0)
                        break;
                    // The same at the far end: with 4 events and the last at the end, index 3 has
                    // fired and the cursor starts at 2; otherwise it starts at 3.
                    m_EventIndex = EventCount() - (!list.empty() && list.back().time == end ? 2 : 1);
                    SetFlag(kTimeSet | kSeekFailed, false);
                    FireEvents(newWrapped, false, owner, newWrapped, m_Time, reversed);
                }
                break;
            }
            default:
                LogString("Unknown wrapMode", 0, __FILE__, __LINE__, kLogModeError);
                break;
        }
        // A changed wrapped time means a handler moved the state, and its position wins over the
        // one computed here.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }

    int result = 0;
    if (!HasFlag(kAutoFadeOutStarted) && !IsRepeatingOrHolding(m_WrapMode) &&
        (m_WrapMode == StateWrap::kDefault || m_WrapMode == StateWrap::kOnce))
    {
        // How far play is past the point where the fade-out should begin. With stop time 2 and
        // fade length 0.5, time 1.6 is past it by 0.1.
        const float overshoot = m_Speed >= 0.0f ? (float)(m_Time - (m_StopTime - m_AutoFadeOutLength))
                                                : (float)((m_StopTime + m_AutoFadeOutLength) - m_Time);
        if (overshoot > 0.0f)
        {
            FadeTo(0.0f, m_AutoFadeOutLength, true);
            SetFlag(kAutoFadeOutStarted, true);
            // A zero fade length finishes at once, which stops the state in this same update.
            result = UpdateFading(overshoot, m_AutoFadeOutLength == 0.0f);
        }
    }
    // A fade that just ended has cleared kFading, so the result 1 from above is not overwritten.
    if (HasFlag(kFading))
        result = UpdateFading(dt, false);
    return result;
}

// Prepares one last sample at the position where the fade stopped the state, at a barely counting
// weight. EndFinalSample must follow, as it swaps the times back and restores the weight.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = kFinalSampleWeight;
    SetFlag(kEnabled, true);
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

// Tells the states using a clip that it changed or, with a null clip, that it is going away. Both
// cases ask for a rebind, since the curve slots may point at records that no longer exist.
void AnimationState::OnAnimationClipChanged(AnimationClip* clip, List<AnimationState>& states)
{
    for (ListNode<AnimationState>& node : states)
    {
        AnimationState& state = *node.GetData();
        if (clip != nullptr)
            state.ReadClip();
        else
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        state.m_DirtyBits |= kRebindCurves;
    }
    // Emptied only after the walk, which runs over these very nodes.
    if (clip == nullptr)
        states.clear();
}
