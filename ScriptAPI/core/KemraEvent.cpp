/*
 * Sets up the initial state of script events and keeps their stored calls and type names in order
 * across serialization. Constructing an event first sizes its argument array, then builds the
 * run-time call list and the group of stored calls, and records the name of its class. After
 * deserialization the calls built from stored ones are dropped and marked dirty. The tables at the
 * end declare the fields and methods of these classes to the script runtime, under script names
 * that partly differ from the C++ ones.
 */
#include "ScriptAPI/core/KemraEvent.h"

#include <climits>
#include <string>

#include "Platform/ScriptRuntime/AssemblyQualifiedName.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
// Creates an empty list of the closed generic type named by the text; `1 in such a name is the
// runtime's notation for one type parameter.
ListObject* NewList(const char* fullName)
{
    return ListNew(ClassFromFullName(fullName));
}

constexpr const char* kObjectList = "System.Collections.Generic.List`1<System.Object>";
constexpr const char* kStoredCallList = "System.Collections.Generic.List`1<KemraEngine.Events.PersistentCall>";
}

String* CallArgumentRecord::Shortened(String* typeName)
{
    if (typeName == nullptr || StringLength(typeName) == 0)
        return typeName;
    const std::string name = StringToUTF8(typeName);
    // INT_MAX stands for "no marker found", and being larger than a real index it also lets the
    // first hit win the comparison below.
    size_t cut = static_cast<size_t>(INT_MAX);
    for (const char* marker : {", Version=", ", Culture=", ", PublicKeyToken="})
    {
        // The index counts UTF-8 bytes. Each marker begins with an ASCII comma, so a cut there
        // cannot split a multi-byte character.
        const size_t index = name.find(marker);
        if (index != std::string::npos && index < cut)
            cut = index;
    }
    if (cut == static_cast<size_t>(INT_MAX))
        return typeName;
    return StringNew(name.substr(0, cut).c_str());
}

// Runs both before serialization and after deserialization. Repeating it is harmless: a shortened
// name has no marker left and is returned as it is.
void CallArgumentRecord::ShortenTypeName()
{
    m_ObjectArgumentAssemblyTypeName = Shortened(m_ObjectArgumentAssemblyTypeName);
}

// Creates the argument record along with the call, so m_Arguments is set from the start. The
// record's own Construct is empty, which is why it is not called here.
void StoredCall::Construct()
{
    m_Arguments = NewOf<CallArgumentRecord>();
    m_CallState = 2;
}

// The list is made from the same type name that the field table gives for m_Calls, so the object
// and the declared field type agree.
void StoredCallGroup::Construct()
{
    m_Calls = NewList(kStoredCallList);
}

// All three lists exist from the start, so ClearStoredCalls can clear without a null test. The
// update flag starts out true.
void CallTargetList::Construct()
{
    m_PersistentCalls = NewList(kObjectList);
    m_RuntimeCalls = NewList(kObjectList);
    m_ExecutingCalls = NewList(kObjectList);
    m_NeedsUpdate = true;
}

// Leaves the run-time and executing lists alone, so calls added by script survive a reload of the
// stored ones.
void CallTargetList::ClearStoredCalls()
{
    ListClear(m_PersistentCalls);
    m_NeedsUpdate = true;
}

// The two helper objects are created and then constructed by explicit calls, since their lists
// come from their own Construct.
void KemraEventBase::Construct()
{
    m_CallsDirty = true;
    m_Calls = NewOf<CallTargetList>();
    m_Calls->Construct();
    m_PersistentCalls = NewOf<StoredCallGroup>();
    m_PersistentCalls->Construct();
    // Asks for the class of the actual object, so an event of a derived class records its own name
    // and not that of this base.
    m_TypeName = StringNew(ClassGetAssemblyQualifiedName(ObjectGetClass(this)).c_str());
}

// Needs an event that has been constructed: m_Calls is declared as not serialized, so it comes
// from Construct and is used here without a null test.
void KemraEventBase::OnAfterDeserialize()
{
    MarkStoredCallsDirty();
    m_TypeName = StringNew(ClassGetAssemblyQualifiedName(ObjectGetClass(this)).c_str());
}

// Clears the calls built from the stored ones but keeps m_PersistentCalls, the source they are
// built from.
void KemraEventBase::MarkStoredCallsDirty()
{
    m_Calls->ClearStoredCalls();
    m_CallsDirty = true;
}

String* KemraEventBase::ToString()
{
    const std::string name = ObjectGetClass(this)->fullName.c_str();
    return StringNew((name + " " + name).c_str());
}

// A count of 0, as KemraEvent passes, still gives an array, empty and not null.
void KemraEventWithArguments::ConstructWithArguments(int32_t count)
{
    static Class* objectClass = ClassFromFullName("System.Object");
    invokeArguments = ArrayNew(objectClass, count);
    KemraEventBase::Construct();
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;

constexpr FieldDef kArgumentFields[] = {
    COVANE_FIELD(CallArgumentRecord, m_ObjectArgument, kFieldPrivate),
    COVANE_FIELD(CallArgumentRecord, m_ObjectArgumentAssemblyTypeName, kFieldPrivate),
    COVANE_FIELD(CallArgumentRecord, m_IntArgument, kFieldPrivate),
    COVANE_FIELD(CallArgumentRecord, m_FloatArgument, kFieldPrivate),
    COVANE_FIELD(CallArgumentRecord, m_StringArgument, kFieldPrivate),
    COVANE_FIELD(CallArgumentRecord, m_BoolArgument, kFieldPrivate),
};
constexpr MethodDef kArgumentMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CallArgumentRecord::Construct, kPublic),
    COVANE_METHOD(CallArgumentRecord, OnBeforeSerialize, kPublic | kMethodVirtual),
    COVANE_METHOD(CallArgumentRecord, OnAfterDeserialize, kPublic | kMethodVirtual),
    COVANE_METHOD(CallArgumentRecord, ShortenTypeName, kMethodPrivate),
};
// The script name is ArgumentCache, not the C++ name. It has to agree with kScriptTypeName in the
// struct; the other declarations here follow the same rule.
KEMRA_ENGINE_CLASS(CallArgumentRecord, With(DeclareEngineClass("KemraEngine.Events", "ArgumentCache", "System.Object",
    kTypeSerializable, sizeof(CallArgumentRecord)), kArgumentFields, kArgumentMethods))

constexpr FieldDef kStoredCallFields[] = {
    COVANE_FIELD(StoredCall, m_Target, kFieldPrivate),
    COVANE_FIELD(StoredCall, m_MethodName, kFieldPrivate),
    COVANE_FIELD(StoredCall, m_Mode, kFieldPrivate),
    COVANE_FIELD(StoredCall, m_Arguments, kFieldPrivate),
    COVANE_FIELD(StoredCall, m_CallState, kFieldPrivate),
};
constexpr MethodDef kStoredCallMethods[] = {COVANE_METHOD_NAMED(".ctor", &StoredCall::Construct, kPublic)};
KEMRA_ENGINE_CLASS(StoredCall, With(DeclareEngineClass("KemraEngine.Events", "PersistentCall", "System.Object",
    kTypeSerializable, sizeof(StoredCall)), kStoredCallFields, kStoredCallMethods))

constexpr FieldDef kGroupFields[] = {COVANE_FIELD_TYPED(StoredCallGroup, m_Calls, kStoredCallList, kFieldPrivate)};
constexpr MethodDef kGroupMethods[] = {COVANE_METHOD_NAMED(".ctor", &StoredCallGroup::Construct, kPublic)};
KEMRA_ENGINE_CLASS(StoredCallGroup, With(DeclareEngineClass("KemraEngine.Events", "PersistentCallGroup",
    "System.Object", kTypePublic | kTypeSerializable, sizeof(StoredCallGroup)), kGroupFields, kGroupMethods))

constexpr FieldDef kCallListFields[] = {
    COVANE_FIELD_TYPED(CallTargetList, m_PersistentCalls, kObjectList, kFieldPrivate),
    COVANE_FIELD_TYPED(CallTargetList, m_RuntimeCalls, kObjectList, kFieldPrivate),
    COVANE_FIELD_TYPED(CallTargetList, m_ExecutingCalls, kObjectList, kFieldPrivate),
    COVANE_FIELD(CallTargetList, m_NeedsUpdate, kFieldPrivate),
};
constexpr MethodDef kCallListMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CallTargetList::Construct, kPublic),
    COVANE_METHOD(CallTargetList, ClearStoredCalls, kPublic),
};
// Not marked serializable, unlike the stored call classes: this is run-time state that is rebuilt
// after loading.
KEMRA_ENGINE_CLASS(CallTargetList, With(DeclareEngineClass("KemraEngine.Events", "InvokableCallList", "System.Object",
    kTypePublic, sizeof(CallTargetList)), kCallListFields, kCallListMethods))

constexpr FieldDef kEventBaseFields[] = {
    COVANE_FIELD(KemraEventBase, m_Calls, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(KemraEventBase, m_PersistentCalls, kFieldPrivate),
    COVANE_FIELD(KemraEventBase, m_TypeName, kFieldPrivate),
    COVANE_FIELD(KemraEventBase, m_CallsDirty, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kEventBaseMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &KemraEventBase::Construct, kPublic),
    COVANE_METHOD(KemraEventBase, OnBeforeSerialize, kPublic | kMethodVirtual),
    COVANE_METHOD(KemraEventBase, OnAfterDeserialize, kPublic | kMethodVirtual),
    COVANE_METHOD(KemraEventBase, MarkStoredCallsDirty, kMethodPrivate),
    COVANE_METHOD(KemraEventBase, ToString, kPublic | kMethodVirtual),
};
// Abstract, and the base named by the event classes declared below. KemraEventWithArguments has no
// declaration of its own, so each of those classes lists invokeArguments itself. KemraEvent can be
// created directly, while KemraEvent1 to KemraEvent4 are abstract and need a derived class.
KEMRA_ENGINE_CLASS(KemraEventBase, With(DeclareEngineClass("KemraEngine.Events", "KemraEventBase", "System.Object",
    kTypePublic | kTypeAbstract | kTypeSerializable, sizeof(KemraEventBase)), kEventBaseFields, kEventBaseMethods))

#define KEMRA_EVENT_CLASS(id, flags)                                                                           \
    constexpr FieldDef k##id##Fields[] = {                                                                     \
        COVANE_FIELD_TYPED(id, invokeArguments, "System.Object[]", kFieldPrivate | kFieldNotSerialized),       \
    };                                                                                                         \
    constexpr MethodDef k##id##Methods[] = {COVANE_METHOD_NAMED(".ctor", &id::Construct, kMethodPublic)};     \
    KEMRA_ENGINE_CLASS(id, With(DeclareEngineClass("KemraEngine.Events", #id, "KemraEngine.Events.KemraEventBase", \
        kTypePublic | kTypeSerializable | (flags), sizeof(id)), k##id##Fields, k##id##Methods))
KEMRA_EVENT_CLASS(KemraEvent, 0)
KEMRA_EVENT_CLASS(KemraEvent1, kTypeAbstract)
KEMRA_EVENT_CLASS(KemraEvent2, kTypeAbstract)
KEMRA_EVENT_CLASS(KemraEvent3, kTypeAbstract)
KEMRA_EVENT_CLASS(KemraEvent4, kTypeAbstract)
#undef KEMRA_EVENT_CLASS
}
}
