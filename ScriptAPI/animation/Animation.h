#pragma once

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

// AnimationState's members; the class itself comes with animation events.
struct AnimationStateMembers
{
    static float get_time(AnimationState* self);
    static void set_time(AnimationState* self, float value);
    static float get_speed(AnimationState* self);
    static void set_speed(AnimationState* self, float value);
    static float get_length(AnimationState* self);
    static void set_layer(AnimationState* self, int32_t value);
    static AnimationClip* get_clip(AnimationState* self);
    static covane::String* get_name(AnimationState* self);
};

struct Animation : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Animation";
    void Stop();
    void Sample();
    bool get_isPlaying();
    bool IsPlaying(covane::String* name);
    bool Play(covane::String* animation, PlayMode mode = PlayMode::StopSameLayer);
    bool Play(PlayMode mode = PlayMode::StopSameLayer);
    void CrossFade(covane::String* animation, float fadeLength = 0.3f, PlayMode mode = PlayMode::StopSameLayer);
    void Blend(covane::String* animation, float targetWeight = 1.0f, float fadeLength = 0.3f);
    AnimationState* PlayQueued(covane::String* animation, QueueMode queue = QueueMode::CompleteOthers,
        PlayMode mode = PlayMode::StopSameLayer);
    AnimationState* GetState(covane::String* name);
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
};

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
    int32_t m_AnyState;
    int32_t m_TransitionType;
};

struct HumanBone
{
    static constexpr const char* kScriptTypeName = "KemraEngine.HumanBone";
    covane::String* m_BoneName;
    covane::String* m_HumanName;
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
