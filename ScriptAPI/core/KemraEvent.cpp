#include "ScriptAPI/core/KemraEvent.h"

namespace KemraEngine
{
using namespace covane;

void KemraEventBase::Construct()
{
    static Class* callListClass = ClassFromFullName(InvokableCallList::kScriptTypeName);
    static Class* groupClass = ClassFromFullName(PersistentCallGroup::kScriptTypeName);
    m_CallsDirty = true;
    m_Calls = static_cast<InvokableCallList*>(NewObject(callListClass));
    m_PersistentCalls = static_cast<PersistentCallGroup*>(NewObject(groupClass));
}

void KemraEventWithArguments::ConstructWithArguments(int32_t count)
{
    static Class* objectClass = ClassFromFullName("System.Object");
    invokeArguments = ArrayNew(objectClass, count);
    KemraEventBase::Construct();
}

namespace
{
KEMRA_ENGINE_CLASS(InvokableCallList, DeclareEngineClass("KemraEngine.Events", "InvokableCallList", "System.Object",
    kTypePublic, sizeof(InvokableCallList)))
KEMRA_ENGINE_CLASS(PersistentCallGroup, DeclareEngineClass("KemraEngine.Events", "PersistentCallGroup",
    "System.Object", kTypePublic | kTypeSerializable, sizeof(PersistentCallGroup)))

constexpr FieldDef kEventBaseFields[] = {
    COVANE_FIELD(KemraEventBase, m_Calls, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(KemraEventBase, m_PersistentCalls, kFieldPrivate),
    COVANE_FIELD(KemraEventBase, m_CallsDirty, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kEventBaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &KemraEventBase::Construct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(KemraEventBase, With(DeclareEngineClass("KemraEngine.Events", "KemraEventBase", "System.Object",
    kTypePublic | kTypeAbstract | kTypeSerializable, sizeof(KemraEventBase)), kEventBaseFields, kEventBaseMethods))

#define KEMRA_EVENT_CLASS(id)                                                                                  \
    constexpr FieldDef k##id##Fields[] = {                                                                     \
        COVANE_FIELD_TYPED(id, invokeArguments, "System.Object[]", kFieldPrivate | kFieldNotSerialized),       \
    };                                                                                                         \
    constexpr MethodDef k##id##Methods[] = {COVANE_METHOD_NAMED(".ctor", &id::Construct, kMethodPublic)};     \
    KEMRA_ENGINE_CLASS(id, With(DeclareEngineClass("KemraEngine.Events", #id, "KemraEngine.Events.KemraEventBase", \
        kTypePublic | kTypeAbstract | kTypeSerializable, sizeof(id)), k##id##Fields, k##id##Methods))
KEMRA_EVENT_CLASS(KemraEvent1)
KEMRA_EVENT_CLASS(KemraEvent2)
KEMRA_EVENT_CLASS(KemraEvent3)
KEMRA_EVENT_CLASS(KemraEvent4)
#undef KEMRA_EVENT_CLASS
}
}
