#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

class Animation;
class AnimationClip;

// Wrap modes of states, as stored in clips and components (the curves'
// own wrap modes are numbered differently).
namespace StateWrap
{
enum : int32_t
{
    kDefault = 0,
    kOnce = 1,
    kLoop = 2,
    kPingPong = 4,
    kClampForever = 8,
};
}

// One clip as one legacy component plays it: its time, speed, weight, layer
// and wrap mode, its weight fades, the fade-out and stop at the clip's end,
// and its clip's events as its time passes them.
// Thread safety: main thread only.
class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x0001,
        kEnabled = 0x0002,
        kStopWhenFaded = 0x0004,
        kQueuedClone = 0x0008,
        kOwnsCurveSlots = 0x0010,
        kAutoFadeOutStarted = 0x0020,
        kPendingDelete = 0x0040,
        kHasEvents = 0x0080,
        kIsClone = 0x0100,
        kTimeSet = 0x0200,
        kSeekFailed = 0x0400,
    };
    enum DirtyBits : uint32_t
    {
        kRebindCurves = 0x1,
        kResortStates = 0x2,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const char* name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    void AllocateCurveSlots(size_t count);
    void ReleaseCurveSlots();
    void ShareCurveSlots(const AnimationState& source);
    const void* const* GetCurveSlots() const { return m_CurveSlots; }
    void** GetCurveSlots() { return m_CurveSlots; }
    size_t GetCurveSlotCount() const { return m_CurveSlotCount; }

    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return HasFlag(kEnabled); }
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetWeight(float weight) { m_Weight = weight; }
    float GetWeight() const { return m_Weight; }
    void SetAutoFadeOutLength(float length) { m_AutoFadeOutLength = length; }
    void FadeTo(float target, float length, bool stopWhenFaded);
    void Stop();
    // Advances by the global time since the last update; 1 when a completed
    // fade stopped the state in this call.
    int UpdateTime(double globalTime, Animation& owner);
    void BeginFinalSample();
    void EndFinalSample();

    void SetLayer(int layer);
    int GetLayer() const { return m_Layer; }
    float GetLength() const { return m_ClipRange.second; }
    std::pair<float, float> GetClipRange() const { return m_ClipRange; }
    float GetStopTime() const { return m_StopTime; }
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const EngineString& name) { m_ParentName = name; }
    int GetEventIndex() const { return m_EventIndex; }

    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? (uint16_t)(m_Flags | flag) : (uint16_t)(m_Flags & ~flag); }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }
    void SetDirtyBits(uint32_t bits) { m_DirtyBits = bits; }
    ScriptingGCHandle GetScriptHandle() const { return m_ScriptHandle; }
    void SetScriptHandle(ScriptingGCHandle handle) { m_ScriptHandle = handle; }

    // The clip-changed callback: a loaded clip (re-read range and events) or
    // one going away (null: the states lose it).
    static void OnAnimationClipChanged(AnimationClip* clip, List<AnimationState>& states);

    // `t` mapped into `range` by `wrapMode`; a zero-length range maps every
    // time to its begin.
    static float WrapTime(float t, std::pair<float, float> range, int wrapMode);

private:
    int UpdateFading(float dt, bool finishNow);
    // 0 when an event handler changed the time or direction (the sequence of
    // the update stops), 1 otherwise.
    int FireEvents(float toTime, bool forward, Animation& owner, float refClipTime, double refTime, bool reversed);
    void SeekEvent(bool forward);
    int EventCount() const;
    void RecomputeStopTime();
    void ReadClip();
    // The ping-pong cycle number of a time; 0 for a zero-length range.
    int PingPongCycle(double time) const;

    ScriptingGCHandle m_ScriptHandle;
    void** m_CurveSlots;
    size_t m_CurveSlotCount;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int32_t m_Layer;
    float m_Speed;
    float m_StopTime;
    float m_AutoFadeOutLength;
    float m_FadeTarget;
    uint16_t m_Flags;
    int32_t m_EventIndex;
    uint32_t m_DirtyBits;
    int32_t m_WrapMode;
    float m_FadeSpeed;
    float m_StoppedWrappedTime;
    float m_SavedWeight;
    std::pair<float, float> m_ClipRange;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipUserNode;
    EngineString m_Name;
    EngineString m_ParentName;
};
