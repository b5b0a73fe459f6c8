/*
 * Implements the data scripts read when an animation event fires: hash tests on animator records,
 * access to a legacy state, and the event value itself. Names are never compared as text; they are
 * hashed by Animator::StringToHash and matched with the hashes in the record. State members
 * forward to engine natives, while the event's members work on its own fields. A new event is
 * marked as fired by nothing, and m_Source then decides whether reading a source-specific field
 * also logs an error. The tables at the end declare these types, and their fields must follow the
 * structs.
 */
#include "ScriptAPI/animation/AnimationEvents.h"

#include <cstring>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Debug.h"

namespace KemraEngine
{
using namespace covane;

// One hash is tested against all three stored forms, so a match on any of them is enough: if only
// m_Name equals it, the answer is still true. Different names with the same hash cannot be told
// apart.
bool AnimatorStateInfo::IsName(String* name) const
{
    const int32_t hash = Animator::StringToHash(name);
    return hash == m_FullPath || hash == m_Name || hash == m_Path;
}

bool AnimatorStateInfo::IsTag(String* tag) const
{
    return Animator::StringToHash(tag) == m_Tag;
}

// The second hash is computed only when the short name does not match. The user name is not
// considered here; IsUserName tests it.
bool AnimatorTransitionInfo::IsName(String* name) const
{
    return Animator::StringToHash(name) == m_Name || Animator::StringToHash(name) == m_FullPath;
}

bool AnimatorTransitionInfo::IsUserName(String* name) const
{
    return Animator::StringToHash(name) == m_UserName;
}

// Holds the return, so each member below is one statement, in void members too. Signature and key
// describe the same native and must be changed together.
#define STATE_NATIVE(Signature, key) \
    return KEMRA_INTERNAL_CALL(key, Signature)

// As in the members below, the native receives the script object itself, not the address in its
// m_Ptr.
float AnimationState::get_time()
{
    STATE_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_time()")(this);
}

void AnimationState::set_time(float value)
{
    STATE_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.AnimationState::set_time(System.Single)")(this, value);
}

float AnimationState::get_speed()
{
    STATE_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_speed()")(this);
}

void AnimationState::set_speed(float value)
{
    STATE_NATIVE(void(ScriptingObjectPtr, float), "KemraEngine.AnimationState::set_speed(System.Single)")(this, value);
}

float AnimationState::get_length()
{
    STATE_NATIVE(float(ScriptingObjectPtr), "KemraEngine.AnimationState::get_length()")(this);
}

void AnimationState::set_layer(int32_t value)
{
    STATE_NATIVE(void(ScriptingObjectPtr, int32_t), "KemraEngine.AnimationState::set_layer(System.Int32)")(this, value);
}

// The native answers a general object pointer, so it is cast down to the clip. The cast needs the
// full AnimationClip type from Animation.h, since this file's own header only forward-declares it.
AnimationClip* AnimationState::get_clip()
{
    return static_cast<AnimationClip*>(KEMRA_INTERNAL_CALL("KemraEngine.AnimationState::get_clip()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

// Needs no cast, unlike get_clip, because the native's result is already a script string.
String* AnimationState::get_name()
{
    STATE_NATIVE(ScriptingStringPtr(ScriptingObjectPtr), "KemraEngine.AnimationState::get_name()")(this);
}

#undef STATE_NATIVE

namespace
{
// Only reports; the calling getter goes on and returns its field. For "animationState" and
// "Animation" the message begins "AnimationEvent.animationState was read on an event that no
// Animation fired".
void LogWrongSource(const char* member, const char* component)
{
    const std::string text = std::string("AnimationEvent.") + member + " was read on an event that no " + component +
        " fired; it holds nothing of one.";
    Debug::LogErrorMessage(StringNew(text.c_str()));
}
}

void AnimationEvent::Construct()
{
    m_Time = 0.0f;
    // Given a string object, not null, so that GetHash can be called on a new event without
    // raising.
    m_FunctionName = StringNew("");
    m_StringParameter = StringNew("");
    m_ObjectReferenceParameter = nullptr;
    m_FloatParameter = 0.0f;
    m_IntParameter = 0;
    m_MessageOptions = 0;
    // Neither isFiredBy test holds for this value, so until the source is set all three
    // source-specific getters log an error.
    m_Source = kFiredByNothing;
    m_StateSender = nullptr;
    // Value-initialization zeroes every word of the record, so the struct needs no constructor of
    // its own.
    m_AnimatorStateInfo = AnimatorStateInfo{};
    m_AnimatorClipInfo = AnimatorClipInfo{};
}

// On a newly constructed event this logs and then returns null, so callers should test
// get_isFiredByLegacy first.
AnimationState* AnimationEvent::get_animationState()
{
    if (!get_isFiredByLegacy())
        LogWrongSource("animationState", "Animation");
    return m_StateSender;
}

// Returns a copy of the record, so a caller's copy does not change when the event is filled again.
// An event from a legacy Animation logs here too.
AnimatorStateInfo AnimationEvent::get_animatorStateInfo()
{
    if (!get_isFiredByAnimator())
        LogWrongSource("animatorStateInfo", "Animator");
    return m_AnimatorStateInfo;
}

AnimatorClipInfo AnimationEvent::get_animatorClipInfo()
{
    if (!get_isFiredByAnimator())
        LogWrongSource("animatorClipInfo", "Animator");
    return m_AnimatorClipInfo;
}

// Only the function name and the time take part; events that differ just in their parameters get
// the same hash.
int32_t AnimationEvent::GetHash()
{
    if (m_FunctionName == nullptr)
        RaiseNullException(m_FunctionName);
    int32_t timeBits = 0;
    // Copies the bit pattern and does not convert the number: 1.0f becomes 1065353216, not 1. As a
    // result 0.0f and -0.0f, which compare equal, hash differently.
    std::memcpy(&timeBits, &m_Time, sizeof(timeBits));
    // The sum is done in unsigned arithmetic so that it wraps; signed overflow would be undefined
    // in C++. A name hash of 2 at time 1.0f gives 66 + 1065353216 = 1065353282.
    return static_cast<int32_t>(33u * static_cast<uint32_t>(StringGetHashCode(m_FunctionName)) +
        static_cast<uint32_t>(timeBits));
}

namespace
{
// Lists the nine fields in the order of the struct; a field added there needs an entry here.
constexpr FieldDef kStateInfoFields[] = {
    COVANE_FIELD(AnimatorStateInfo, m_Name, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_Path, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_FullPath, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_NormalizedTime, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_Length, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_Speed, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_SpeedMultiplier, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_Tag, kFieldPrivate),
    COVANE_FIELD(AnimatorStateInfo, m_Loop, kFieldPrivate),
};
// The struct has no object header, so the header's size is added to its 36 bytes.
KEMRA_ENGINE_CLASS(AnimatorStateInfoClass, WithFields(DeclareEngineClass("KemraEngine", "AnimatorStateInfo",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorStateInfo)), kStateInfoFields))

constexpr FieldDef kClipInfoFields[] = {
    COVANE_FIELD(AnimatorClipInfo, m_ClipInstanceID, kFieldPrivate),
    COVANE_FIELD(AnimatorClipInfo, m_Weight, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(AnimatorClipInfoClass, WithFields(DeclareEngineClass("KemraEngine", "AnimatorClipInfo",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorClipInfo)), kClipInfoFields))

constexpr MethodDef kStateMethods[] = {
    COVANE_METHOD(AnimationState, get_time, kMethodPublic),
    COVANE_METHOD(AnimationState, set_time, kMethodPublic),
    COVANE_METHOD(AnimationState, get_speed, kMethodPublic),
    COVANE_METHOD(AnimationState, set_speed, kMethodPublic),
    COVANE_METHOD(AnimationState, get_length, kMethodPublic),
    COVANE_METHOD(AnimationState, set_layer, kMethodPublic),
    COVANE_METHOD(AnimationState, get_clip, kMethodPublic),
    COVANE_METHOD(AnimationState, get_name, kMethodPublic),
};
// The address field is the base's.
KEMRA_ENGINE_CLASS(AnimationStateClass, WithMethods(DeclareEngineClass("KemraEngine", "AnimationState",
    "KemraEngine.PointerReference", kTypePublic | kTypeSealed, sizeof(AnimationState)), kStateMethods))

constexpr FieldDef kEventFields[] = {
    COVANE_FIELD(AnimationEvent, m_Time, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_FunctionName, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_StringParameter, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_ObjectReferenceParameter, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_FloatParameter, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_IntParameter, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_MessageOptions, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_Source, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_StateSender, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_AnimatorStateInfo, kFieldPrivate),
    COVANE_FIELD(AnimationEvent, m_AnimatorClipInfo, kFieldPrivate),
};
// The data and stringParameter accessors are two script names for one field, m_StringParameter, so
// setting either changes both.
constexpr MethodDef kEventMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnimationEvent::Construct, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_data, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_data, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_stringParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_stringParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_time, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_time, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_functionName, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_functionName, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_objectReferenceParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_objectReferenceParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_floatParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_floatParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_intParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_intParameter, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_messageOptions, kMethodPublic),
    COVANE_METHOD(AnimationEvent, set_messageOptions, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_isFiredByLegacy, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_isFiredByAnimator, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_animationState, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_animatorStateInfo, kMethodPublic),
    COVANE_METHOD(AnimationEvent, get_animatorClipInfo, kMethodPublic),
    COVANE_METHOD(AnimationEvent, GetHash, kMethodPublic),
};
// No header size is added, because AnimationEvent derives from covane::Object and its sizeof
// includes the header. The two animator records are embedded by value, so a change in their size
// also changes this one.
KEMRA_ENGINE_CLASS(AnimationEventClass, With(DeclareEngineClass("KemraEngine", "AnimationEvent",
    "System.Object", kTypePublic | kTypeSealed, sizeof(AnimationEvent)), kEventFields, kEventMethods))
}
}
