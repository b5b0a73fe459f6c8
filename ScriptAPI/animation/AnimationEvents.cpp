#include "ScriptAPI/animation/AnimationEvents.h"

namespace KemraEngine
{
namespace
{
using namespace covane;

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
KEMRA_ENGINE_CLASS(AnimatorStateInfoClass, WithFields(DeclareEngineClass("KemraEngine", "AnimatorStateInfo",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorStateInfo)), kStateInfoFields))

constexpr FieldDef kClipInfoFields[] = {
    COVANE_FIELD(AnimatorClipInfo, m_ClipInstanceID, kFieldPrivate),
    COVANE_FIELD(AnimatorClipInfo, m_Weight, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(AnimatorClipInfoClass, WithFields(DeclareEngineClass("KemraEngine", "AnimatorClipInfo",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(AnimatorClipInfo)), kClipInfoFields))

constexpr FieldDef kStateFields[] = {
    COVANE_FIELD(AnimationState, m_Ptr, kFieldPrivate),
};
KEMRA_ENGINE_CLASS(AnimationStateClass, WithFields(DeclareEngineClass("KemraEngine", "AnimationState",
    "System.Object", kTypePublic | kTypeSealed, sizeof(AnimationState)), kStateFields))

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
KEMRA_ENGINE_CLASS(AnimationEventClass, WithFields(DeclareEngineClass("KemraEngine", "AnimationEvent",
    "System.Object", kTypePublic | kTypeSealed, sizeof(AnimationEvent)), kEventFields))
}
}
