/*
 * Gives the script interface's animation component, clip and animator their bodies, and declares
 * their classes to the script runtime. Nearly every member passes its arguments to an engine
 * native found by a key that spells out the script signature, and hands back what the native
 * answers. The state enumerator is the exception: it keeps an index of its own and walks a
 * component through GetStateCount and GetStateAtIndex. The tables at the end pair script names
 * with these members, so a changed name, parameter list or layout has to be changed there too.
 */
#include "ScriptAPI/animation/Animation.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Shared by Animation and Animator, which differ in name and size but both derive from
// KemraEngine.Behaviour and are sealed.
constexpr ClassDef DeclareBehaviour(const char* name, size_t size)
{
    return DeclareEngineClass("KemraEngine", name, "KemraEngine.Behaviour", kTypePublic | kTypeSealed, size);
}

// Motion is left unsealed because AnimationClip derives from it. The value types below add
// kObjectHeaderSize to their size, since their C++ structs hold bare fields; the classes derived
// from an Object already contain the header.
KEMRA_ENGINE_CLASS(MotionClass, DeclareEngineClass("KemraEngine", "Motion", "KemraEngine.Object", kTypePublic, sizeof(Motion)))
KEMRA_ENGINE_ENUM(PlayModeEnum, "KemraEngine", "PlayMode")
KEMRA_ENGINE_ENUM(QueueModeEnum, "KemraEngine", "QueueMode")
KEMRA_ENGINE_CLASS(AnimatorTransitionInfoClass, DeclareEngineClass("KemraEngine", "AnimatorTransitionInfo", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorTransitionInfo)))
KEMRA_ENGINE_CLASS(SkeletonBoneClass, DeclareEngineClass("KemraEngine", "SkeletonBone", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(SkeletonBone)))
KEMRA_ENGINE_CLASS(AnimatorControllerPlayableClass, DeclareEngineClass("KemraEngine.Experimental.Director", "AnimatorControllerPlayable",
    "System.Object", kTypePublic | kTypeSealed, sizeof(AnimatorControllerPlayable)))

int32_t ModeOf(PlayMode mode)
{
    // The natives take enums as plain 32-bit integers, so PlayMode::StopAll goes over as 4.
    return static_cast<int32_t>(mode);
}
}

// Supplies the return and the typed native, and the caller adds the argument list after it.
// Signature must agree with the script signature in key, with the object first for instance
// members, so change the two together. Members that must cast the result use KEMRA_INTERNAL_CALL
// directly, because the return is already inside this macro.
#define ANIMATION_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

float AnimationClip::get_length()
{
    ANIMATION_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationClip::get_length()")(this);
}

// Static form with the component as an explicit argument; Stop() goes through it, and both are
// registered for scripts.
void Animation::INTERNAL_CALL_Stop(Animation* self)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr), "KemraEngine.Animation::INTERNAL_CALL_Stop(KemraEngine.Animation)")(self);
}

void Animation::INTERNAL_CALL_Sample(Animation* self)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr), "KemraEngine.Animation::INTERNAL_CALL_Sample(KemraEngine.Animation)")(self);
}

void Animation::Stop()
{
    INTERNAL_CALL_Stop(this);
}

void Animation::Sample()
{
    INTERNAL_CALL_Sample(this);
}

bool Animation::get_isPlaying()
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr), "KemraEngine.Animation::get_isPlaying()")(this);
}

bool Animation::IsPlaying(String* name)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, ScriptingStringPtr), "KemraEngine.Animation::IsPlaying(System.String)")(this, name);
}

// The result is the native's own answer. With the default mode the native receives 0,
// StopSameLayer.
bool Animation::Play(String* animation, PlayMode mode)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, ScriptingStringPtr, int32_t), "KemraEngine.Animation::Play(System.String,KemraEngine.PlayMode)")(
        this, animation, ModeOf(mode));
}

// Names no animation, so it goes to a native with another name, PlayDefaultAnimation, and not to
// an overload of Play.
bool Animation::Play(PlayMode mode)
{
    ANIMATION_NATIVE(bool(ScriptingObjectPtr, int32_t), "KemraEngine.Animation::PlayDefaultAnimation(KemraEngine.PlayMode)")(this, ModeOf(mode));
}

void Animation::CrossFade(String* animation, float fadeLength, PlayMode mode)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr, float, int32_t),
        "KemraEngine.Animation::CrossFade(System.String,System.Single,KemraEngine.PlayMode)")(this, animation, fadeLength, ModeOf(mode));
}

// The weight comes before the fade length. Both are floats, so swapping them would still compile.
void Animation::Blend(String* animation, float targetWeight, float fadeLength)
{
    ANIMATION_NATIVE(void(ScriptingObjectPtr, ScriptingStringPtr, float, float),
        "KemraEngine.Animation::Blend(System.String,System.Single,System.Single)")(this, animation, targetWeight, fadeLength);
}

// Queue mode goes before play mode, both as integers, so the compiler would not notice a swap:
// PlayNow with StopAll is passed as 2, 4.
AnimationState* Animation::PlayQueued(String* animation, QueueMode queue, PlayMode mode)
{
    return static_cast<AnimationState*>(KEMRA_INTERNAL_CALL("KemraEngine.Animation::PlayQueued(System.String,KemraEngine.QueueMode,KemraEngine.PlayMode)",
        ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t))(
        this, animation, static_cast<int32_t>(queue), ModeOf(mode)));
}

AnimationState* Animation::GetState(String* name)
{
    return static_cast<AnimationState*>(KEMRA_INTERNAL_CALL("KemraEngine.Animation::GetState(System.String)",
        ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr))(this, name));
}

// The index is passed on without a range check here; the enumerator stays in range by comparing
// with GetStateCount first.
AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    return static_cast<AnimationState*>(KEMRA_INTERNAL_CALL("KemraEngine.Animation::GetStateAtIndex(System.Int32)",
        ScriptingObjectPtr(ScriptingObjectPtr, int32_t))(this, index));
}

int32_t Animation::GetStateCount()
{
    ANIMATION_NATIVE(int32_t(ScriptingObjectPtr), "KemraEngine.Animation::GetStateCount()")(this);
}

// A static native, so only the string is passed. The IsName, IsTag and IsUserName tests compare
// its result with stored hashes.
int32_t Animator::StringToHash(String* name)
{
    ANIMATION_NATIVE(int32_t(ScriptingStringPtr), "KemraEngine.Animator::StringToHash(System.String)")(name);
}

#undef ANIMATION_NATIVE

Animation::Enumerator* Animation::GetEnumerator()
{
    // Looked up on the first call and kept for later ones. The name must match the class declared
    // below as "Animation/Enumerator".
    static Class* enumeratorClass = ClassFromFullName(Enumerator::kScriptTypeName);
    auto* enumerator = static_cast<Enumerator*>(NewObject(enumeratorClass));
    // Sets the index to -1, so that the first MoveNext lands on state 0; starting from 0 would
    // skip that state.
    enumerator->Construct(this);
    return enumerator;
}

// Meant to be read after a MoveNext that answered true. Each read asks the native again, as no
// state is kept in the enumerator.
AnimationState* Animation::Enumerator::get_Current()
{
    if (outer == nullptr)
        RaiseNullException(outer);
    return outer->GetStateAtIndex(currentIndex);
}

bool Animation::Enumerator::MoveNext()
{
    // Raised before the index moves, so a failed step leaves the position as it was.
    if (outer == nullptr)
        RaiseNullException(outer);
    const int32_t count = outer->GetStateCount();
    // The index advances even when the answer is false. With two states it goes from -1 to 0 and 1
    // (true), then to 2 (false), and only Reset takes it back.
    ++currentIndex;
    return currentIndex < count;
}

namespace
{
using Enumerator = Animation::Enumerator;
constexpr FieldDef kEnumeratorFields[] = {
    COVANE_FIELD(Enumerator, outer, kFieldPrivate),
    COVANE_FIELD(Enumerator, currentIndex, kFieldPrivate),
};
// Construct is registered as the constructor; the other three bear the names of .NET's IEnumerator
// members and are virtual.
constexpr MethodDef kEnumeratorMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Enumerator::Construct, kMethodPrivate),
    COVANE_METHOD(Enumerator, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Enumerator, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Enumerator, Reset, kMethodPublic | kMethodVirtual),
};
// The slash marks a type nested in Animation.
KEMRA_ENGINE_CLASS(AnimationEnumeratorClass, With(DeclareEngineClass("KemraEngine", "Animation/Enumerator",
    "System.Object", kTypeSealed, sizeof(Enumerator)), kEnumeratorFields, kEnumeratorMethods))

constexpr MethodDef kAnimationMethods[] = {
    COVANE_METHOD(Animation, Stop, kMethodPublic),
    COVANE_METHOD(Animation, Sample, kMethodPublic),
    COVANE_METHOD(Animation, INTERNAL_CALL_Stop, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Animation, INTERNAL_CALL_Sample, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Animation, get_isPlaying, kMethodPublic),
    COVANE_METHOD(Animation, IsPlaying, kMethodPublic),
    COVANE_METHOD(Animation, get_Item, kMethodPublic),
    COVANE_METHOD(Animation, GetState, kMethodPublic),
    COVANE_METHOD_NAMED("Play", &Animation::PlayDefault, kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<bool (Animation::*)(PlayMode)>(&Animation::Play), kMethodPublic),
    COVANE_METHOD(Animation, PlayDefaultAnimation, kMethodPublic),
    COVANE_METHOD_NAMED("Play", &Animation::PlayNamed, kMethodPublic),
    COVANE_METHOD_NAMED("Play", static_cast<bool (Animation::*)(String*, PlayMode)>(&Animation::Play), kMethodPublic),
    COVANE_METHOD_NAMED("CrossFade", &Animation::CrossFadeNamed, kMethodPublic),
    COVANE_METHOD_NAMED("CrossFade", &Animation::CrossFade, kMethodPublic),
    COVANE_METHOD_NAMED("Blend", &Animation::BlendNamed, kMethodPublic),
    COVANE_METHOD_NAMED("Blend", &Animation::Blend, kMethodPublic),
    COVANE_METHOD_NAMED("PlayQueued", &Animation::PlayQueuedNamed, kMethodPublic),
    COVANE_METHOD_NAMED("PlayQueued", &Animation::PlayQueued, kMethodPublic),
    COVANE_METHOD(Animation, GetEnumerator, kMethodPublic),
    COVANE_METHOD(Animation, GetStateAtIndex, kMethodPrivate),
    COVANE_METHOD(Animation, GetStateCount, kMethodPublic),
};
// Play is listed four times and CrossFade, Blend and PlayQueued twice, one entry for each script
// overload. The casts choose between the C++ overloads of Play, whose address alone would be
// ambiguous. The short forms need wrappers such as PlayNamed because a member pointer does not
// carry default arguments.
KEMRA_ENGINE_CLASS(AnimationClass, WithMethods(DeclareBehaviour("Animation", sizeof(Animation)), kAnimationMethods))

constexpr MethodDef kAnimatorMethods[] = {
    COVANE_METHOD(Animator, StringToHash, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AnimatorClass, WithMethods(DeclareBehaviour("Animator", sizeof(Animator)), kAnimatorMethods))

constexpr MethodDef kClipMethods[] = {
    COVANE_METHOD(AnimationClip, get_length, kMethodPublic),
};
KEMRA_ENGINE_CLASS(AnimationClipClass, WithMethods(DeclareEngineClass("KemraEngine", "AnimationClip", "KemraEngine.Motion",
    kTypePublic | kTypeSealed, sizeof(AnimationClip)), kClipMethods))

constexpr FieldDef kHumanBoneFields[] = {
    COVANE_FIELD_TYPED(HumanBone, m_BoneName, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(HumanBone, m_HumanName, "System.String", kFieldPrivate),
};
// Both fields are given the script type System.String explicitly.
KEMRA_ENGINE_CLASS(HumanBoneClass, WithFields(DeclareEngineClass("KemraEngine", "HumanBone", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(HumanBone)), kHumanBoneFields))

constexpr MethodDef kHideInInspectorMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HideInInspector::Construct, kMethodPublic),
};
// Deriving from System.Attribute lets scripts put it on a field; the empty Construct gives it the
// public constructor an attribute needs.
KEMRA_ENGINE_CLASS(HideInInspectorClass, WithMethods(DeclareEngineClass("KemraEngine", "HideInInspector",
    "System.Attribute", kTypePublic | kTypeSealed, sizeof(HideInInspector)), kHideInInspectorMethods))
}
}
