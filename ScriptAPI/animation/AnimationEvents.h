#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script side of legacy animation events: the event value a method with
// an AnimationEvent parameter receives, the animator records it carries, and
// the script object of a legacy animation state, whose first field is the
// native state (null once the state is gone). The engine writes the records
// in place, so their layouts are fixed.
namespace KemraEngine
{
struct AnimationClip;

// One state of an animator layer: three name hashes, four values of the
// layer's evaluation, the tag's hash and the loop flag.
struct AnimatorStateInfo
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimatorStateInfo";
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;

    // The name's hash against the full path, the short name, then the path.
    bool IsName(covane::String* name) const;
    bool IsTag(covane::String* tag) const;
    int32_t get_shortNameHash() const { return m_Name; }
    int32_t get_pathHash() const { return m_Path; }
    int32_t get_fullPathHash() const { return m_FullPath; }
    float get_normalizedTime() const { return m_NormalizedTime; }
    float get_length() const { return m_Length; }
    float get_speed() const { return m_Speed; }
    float get_speedMultiplier() const { return m_SpeedMultiplier; }
    int32_t get_tagHash() const { return m_Tag; }
    bool get_loop() const { return m_Loop != 0; }
};
static_assert(sizeof(AnimatorStateInfo) == 36, "nine words");

struct AnimatorClipInfo
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimatorClipInfo";
    int32_t m_ClipInstanceID;
    float m_Weight;

    float get_weight() const { return m_Weight; }
};
static_assert(sizeof(AnimatorClipInfo) == 8, "two words");

// A legacy state by the address of the engine's state: two references are
// equal when they stand for the same state. The members raise
// NullReferenceException "GetRef" once the state is gone.
struct AnimationState : PointerReference
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimationState";

    float get_time();
    void set_time(float value);
    float get_speed();
    void set_speed(float value);
    float get_length();
    void set_layer(int32_t value);
    AnimationClip* get_clip();
    covane::String* get_name();
};
static_assert(offsetof(AnimationState, m_Ptr) == covane::kObjectHeaderSize, "the native pointer is the first field");

struct AnimationEvent : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimationEvent";
    float m_Time;
    covane::String* m_FunctionName;
    covane::String* m_StringParameter;
    KemraEngine::Object* m_ObjectReferenceParameter;
    float m_FloatParameter;
    int32_t m_IntParameter;
    int32_t m_MessageOptions;
    int32_t m_Source;
    AnimationState* m_StateSender;
    AnimatorStateInfo m_AnimatorStateInfo;
    AnimatorClipInfo m_AnimatorClipInfo;

    // Who fired the event, in m_Source.
    static constexpr int32_t kFiredByNothing = 0;
    static constexpr int32_t kFiredByLegacy = 1;
    static constexpr int32_t kFiredByAnimator = 2;

    // Time 0, empty name and string, every other field zero or null.
    void Construct();
    covane::String* get_data() { return m_StringParameter; }
    void set_data(covane::String* value) { m_StringParameter = value; }
    covane::String* get_stringParameter() { return m_StringParameter; }
    void set_stringParameter(covane::String* value) { m_StringParameter = value; }
    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    covane::String* get_functionName() { return m_FunctionName; }
    void set_functionName(covane::String* value) { m_FunctionName = value; }
    KemraEngine::Object* get_objectReferenceParameter() { return m_ObjectReferenceParameter; }
    void set_objectReferenceParameter(KemraEngine::Object* value) { m_ObjectReferenceParameter = value; }
    float get_floatParameter() { return m_FloatParameter; }
    void set_floatParameter(float value) { m_FloatParameter = value; }
    int32_t get_intParameter() { return m_IntParameter; }
    void set_intParameter(int32_t value) { m_IntParameter = value; }
    int32_t get_messageOptions() { return m_MessageOptions; }
    void set_messageOptions(int32_t value) { m_MessageOptions = value; }
    bool get_isFiredByLegacy() { return m_Source == kFiredByLegacy; }
    bool get_isFiredByAnimator() { return m_Source == kFiredByAnimator; }
    // These three log an error on an event of the other source, and still
    // answer what the event holds.
    AnimationState* get_animationState();
    AnimatorStateInfo get_animatorStateInfo();
    AnimatorClipInfo get_animatorClipInfo();
    // 33 x the name's hash + the time's bits, in 32 bits; a null name raises
    // NullReferenceException.
    int32_t GetHash();
};
// The engine copies its converted event over the fields in one block.
static_assert(offsetof(AnimationEvent, m_Time) == covane::kObjectHeaderSize, "the block starts at the first field");
static_assert(offsetof(AnimationEvent, m_FunctionName) - covane::kObjectHeaderSize == 8, "block layout");
static_assert(offsetof(AnimationEvent, m_StringParameter) - covane::kObjectHeaderSize == 16, "block layout");
static_assert(offsetof(AnimationEvent, m_ObjectReferenceParameter) - covane::kObjectHeaderSize == 24, "block layout");
static_assert(offsetof(AnimationEvent, m_StateSender) - covane::kObjectHeaderSize == 48, "block layout");
static_assert(offsetof(AnimationEvent, m_AnimatorStateInfo) - covane::kObjectHeaderSize == 56, "block layout");
static_assert(offsetof(AnimationEvent, m_AnimatorClipInfo) - covane::kObjectHeaderSize == 92, "block layout");
static_assert(offsetof(AnimationEvent, m_AnimatorClipInfo) + sizeof(AnimatorClipInfo) - covane::kObjectHeaderSize == 100,
    "a 100-byte block");
}
