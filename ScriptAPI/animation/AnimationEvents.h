#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script side of legacy animation events: the event value a method with
// an AnimationEvent parameter receives, the animator records it carries, and
// the script object of a legacy animation state, whose first field is the
// native state (null once the state is gone). Their members come with the
// animation script interface.
namespace KemraEngine
{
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
};

struct AnimatorClipInfo
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimatorClipInfo";
    int32_t m_ClipInstanceID;
    float m_Weight;
};

struct AnimationState : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.AnimationState";
    void* m_Ptr;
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
};
}
