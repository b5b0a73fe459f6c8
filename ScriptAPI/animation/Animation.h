#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/animation/AnimationEvents.h"
#include "ScriptAPI/core/Behaviours.h"

// The legacy animation family of the script interface: the component, its
// states and clips, the animator's name hash, and the classes native
// animation code makes objects of. Members are the engine's natives,
// resolved by name on first use.
namespace KemraEngine
{
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

enum class QueueMode : int32_t
{
    CompleteOthers = 0,
    PlayNow = 2,
};

struct Motion : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Motion";
};

struct AnimationClip : Motion
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimationClip";
    float get_length();
};

// The state members as free functions, for code that holds a state pointer
// of the engine's own (the same natives as AnimationState's members).
struct AnimationStateMembers
{
    static float get_time(AnimationState* self) { return self->get_time(); }
    static void set_time(AnimationState* self, float value) { self->set_time(value); }
    static float get_speed(AnimationState* self) { return self->get_speed(); }
    static void set_speed(AnimationState* self, float value) { self->set_speed(value); }
    static float get_length(AnimationState* self) { return self->get_length(); }
    static void set_layer(AnimationState* self, int32_t value) { self->set_layer(value); }
    static AnimationClip* get_clip(AnimationState* self) { return self->get_clip(); }
    static covane::String* get_name(AnimationState* self) { return self->get_name(); }
};

struct Animation : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Animation";

    // The states of one component, by index; the count is read afresh on
    // every step, so a state added during the walk is seen.
    struct Enumerator : covane::Object
    {
        static constexpr const char* kScriptTypeName = "KemraEngine.Animation/Enumerator";
        Animation* outer;
        int32_t currentIndex;

        void Construct(Animation* animation)
        {
            outer = animation;
            currentIndex = -1;
        }
        // A null outer raises NullReferenceException.
        AnimationState* get_Current();
        bool MoveNext();
        void Reset() { currentIndex = -1; }
    };

    void Stop();
    void Sample();
    static void INTERNAL_CALL_Stop(Animation* self);
    static void INTERNAL_CALL_Sample(Animation* self);
    bool get_isPlaying();
    bool IsPlaying(covane::String* name);
    bool Play(covane::String* animation, PlayMode mode = PlayMode::StopSameLayer);
    bool Play(PlayMode mode = PlayMode::StopSameLayer);
    void CrossFade(covane::String* animation, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    void Blend(covane::String* animation, float targetWeight = 1.0f, float fadeLength = 0.3f);
    AnimationState* PlayQueued(covane::String* animation, QueueMode queue = QueueMode::CompleteOthers,
        PlayMode mode = PlayMode::StopSameLayer);
    AnimationState* GetState(covane::String* name);
    AnimationState* get_Item(covane::String* name) { return GetState(name); }
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    Enumerator* GetEnumerator();

    // The script overloads with their defaults.
    bool PlayDefault() { return Play(PlayMode::StopSameLayer); }
    bool PlayNamed(covane::String* animation) { return Play(animation, PlayMode::StopSameLayer); }
    bool PlayDefaultAnimation(PlayMode mode) { return Play(mode); }
    void CrossFadeNamed(covane::String* animation) { CrossFade(animation, 0.3f, PlayMode::StopSameLayer); }
    void BlendNamed(covane::String* animation) { Blend(animation, 1.0f, 0.3f); }
    AnimationState* PlayQueuedNamed(covane::String* animation)
    {
        return PlayQueued(animation, QueueMode::CompleteOthers, PlayMode::StopSameLayer);
    }
};

}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::PlayMode, "KemraEngine.PlayMode")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::QueueMode, "KemraEngine.QueueMode")

namespace KemraEngine
{
struct Animator : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Animator";
    static int32_t StringToHash(covane::String* name);
};

struct AnimatorTransitionInfo
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimatorTransitionInfo";
    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    int32_t m_TransitionType;  // bit 1: entry, bit 2: exit

    // The name's hash against the name, then the full path.
    bool IsName(covane::String* name) const;
    bool IsUserName(covane::String* name) const;
    int32_t get_fullPathHash() const { return m_FullPath; }
    int32_t get_nameHash() const { return m_Name; }
    int32_t get_userNameHash() const { return m_UserName; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    bool get_anyState() const { return m_AnyState; }
    bool get_entry() const { return (m_TransitionType & 2) != 0; }
    bool get_exit() const { return (m_TransitionType & 4) != 0; }
};
static_assert(sizeof(AnimatorTransitionInfo) == 24 && offsetof(AnimatorTransitionInfo, m_TransitionType) == 20,
    "the flag byte, then the type at the next word");

struct HumanBone
{
    static constexpr const char* kScriptTypeName = "KemraEngine.HumanBone";
    covane::String* m_BoneName;
    covane::String* m_HumanName;

    covane::String* get_boneName() const { return m_BoneName; }
    void set_boneName(covane::String* value) { m_BoneName = value; }
    covane::String* get_humanName() const { return m_HumanName; }
    void set_humanName(covane::String* value) { m_HumanName = value; }
};

// Marks a serialized field that the inspector does not show; no state.
struct HideInInspector : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.HideInInspector";
    void Construct() {}
};

struct SkeletonBone
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SkeletonBone";
    covane::String* name;
};

struct AnimatorControllerPlayable : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Experimental.Director.AnimatorControllerPlayable";
};
}
