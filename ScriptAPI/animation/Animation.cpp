#include "ScriptAPI/animation/Animation.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr ClassDef DeclareBehaviour(const char* name, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, "KemraEngine.Behaviour", kTypePublic | kTypeSealed, size);
}

KEMRA_ENGINE_CLASS(MotionClass, DeclareEngineClass("KemraEngine", "Motion", "KemraEngine.Object", kTypePublic, sizeof(Motion)))
KEMRA_ENGINE_CLASS(AnimationClipClass,
    DeclareEngineClass("KemraEngine", "AnimationClip", "KemraEngine.Motion", kTypePublic | kTypeSealed, sizeof(AnimationClip)))
KEMRA_ENGINE_CLASS(AnimationClass, DeclareBehaviour("Animation", sizeof(Animation)))
KEMRA_ENGINE_CLASS(AnimatorClass, DeclareBehaviour("Animator", sizeof(Animator)))
KEMRA_ENGINE_ENUM(PlayModeEnum, "KemraEngine", "PlayMode")
KEMRA_ENGINE_ENUM(QueueModeEnum, "KemraEngine", "QueueMode")
KEMRA_ENGINE_CLASS(AnimatorTransitionInfoClass, DeclareEngineClass("KemraEngine", "AnimatorTransitionInfo", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorTransitionInfo)))
KEMRA_ENGINE_CLASS(HumanBoneClass, DeclareEngineClass("KemraEngine", "HumanBone", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(HumanBone)))
KEMRA_ENGINE_CLASS(SkeletonBoneClass, DeclareEngineClass("KemraEngine", "SkeletonBone", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(SkeletonBone)))
KEMRA_ENGINE_CLASS(AnimatorControllerPlayableClass, DeclareEngineClass("KemraEngine.Experimental.Director", "AnimatorControllerPlayable",
    "System.Object", kTypePublic | kTypeSealed, sizeof(AnimatorControllerPlayable)))

int32_t ModeOf(PlayMode mode)
{
    return static_cast<int32_t>(mode);
}
}

#define ANIMATION_NATIVE(Signature, key) \
    static InternalCallSlot<Signature> s_Native; \
    return s_Native.Get(key)

float AnimationClip::get_length()
{
    ANIMATION_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationClip::get_length()")(this);
}

void Animation::Stop()
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr), "KemraEngine.Animation::INTERNAL_CALL_Stop(KemraEngine.Animation)")(this);
}

void Animation::Sample()
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr), "KemraEngine.Animation::INTERNAL_CALL_Sample(KemraEngine.Animation)")(this);
}

bool Animation::get_isPlaying()
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.Animation::get_isPlaying()")(this);
}

bool Animation::IsPlaying(String* name)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, ScriptingStringPtr), "KemraEngine.Animation::IsPlaying(System.String)")(this, name);
}

bool Animation::Play(String* animation, PlayMode mode)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, ScriptingStringPtr, int32_t), "KemraEngine.Animation::Play(System.String,KemraEngine.PlayMode)")(
        this, animation, ModeOf(mode));
}

bool Animation::Play(PlayMode mode)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, int32_t), "KemraEngine.Animation::PlayDefaultAnimation(KemraEngine.PlayMode)")(this, ModeOf(mode));
}

void Animation::CrossFade(String* animation, float fadeLength, PlayMode mode)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr, float, int32_t),
        "KemraEngine.Animation::CrossFade(System.String,System.Single,KemraEngine.PlayMode)")(this, animation, fadeLength, ModeOf(mode));
}

void Animation::Blend(String* animation, float targetWeight, float fadeLength)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr, float, float),
        "KemraEngine.Animation::Blend(System.String,System.Single,System.Single)")(this, animation, targetWeight, fadeLength);
}

AnimationState* Animation::PlayQueued(String* animation, QueueMode queue, PlayMode mode)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t)> s_Native;
    return static_cast<AnimationState*>(s_Native.Get("KemraEngine.Animation::PlayQueued(System.String,KemraEngine.QueueMode,KemraEngine.PlayMode)")(
        this, animation, static_cast<int32_t>(queue), ModeOf(mode)));
}

AnimationState* Animation::GetState(String* name)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr)> s_Native;
    return static_cast<AnimationState*>(s_Native.Get("KemraEngine.Animation::GetState(System.String)")(this, name));
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)> s_Native;
    return static_cast<AnimationState*>(s_Native.Get("KemraEngine.Animation::GetStateAtIndex(System.Int32)")(this, index));
}

int32_t Animation::GetStateCount()
{
    ANIMATION_NATIVE(int32_t(ScriptingObjectPtr), "KemraEngine.Animation::GetStateCount()")(this);
}

int32_t Animator::StringToHash(String* name)
{
    ANIMATION_NATIVE(int32_t(ScriptingStringPtr), "KemraEngine.Animator::StringToHash(System.String)")(name);
}

float AnimationStateMembers::get_time(AnimationState* self)
{
    ANIMATION_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_time()")(self);
}

void AnimationStateMembers::set_time(AnimationState* self, float value)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.AnimationState::set_time(System.Single)")(self, value);
}

float AnimationStateMembers::get_speed(AnimationState* self)
{
    ANIMATION_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_speed()")(self);
}

void AnimationStateMembers::set_speed(AnimationState* self, float value)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.AnimationState::set_speed(System.Single)")(self, value);
}

float AnimationStateMembers::get_length(AnimationState* self)
{
    ANIMATION_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_length()")(self);
}

void AnimationStateMembers::set_layer(AnimationState* self, int32_t value)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.AnimationState::set_layer(System.Int32)")(self, value);
}

AnimationClip* AnimationStateMembers::get_clip(AnimationState* self)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<AnimationClip*>(s_Native.Get("KemraEngine.AnimationState::get_clip()")(self));
}

String* AnimationStateMembers::get_name(AnimationState* self)
{
    ANIMATION_NATIVE(ScriptingStringPtr(ScriptingObjectPtr), "KemraEngine.AnimationState::get_name()")(self);
}

#undef ANIMATION_NATIVE
}
