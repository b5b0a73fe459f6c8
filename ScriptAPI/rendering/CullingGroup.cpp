/*
 * Connects a script-side culling group to the engine. Disposal and finaliser failure go out
 * through internal calls, while state changes come in through SendEvents, which hands them to the
 * group's delegate one record at a time. The asserts pin the two memory layouts that the engine
 * and the script object share. The tables at the end register the delegate type, the event struct
 * and the group class under their script names, and the finaliser is attached to the group class
 * there.
 */
#include "ScriptAPI/rendering/CullingGroup.h"

#include <cstddef>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/HandleFinalizer.h"

// SendEvents indexes the engine's buffer as an array of this struct, so record 3 must start at
// byte 24. Four bytes of index and two state bytes make 6, and the alignment of the int32 pads
// that to 8.
static_assert(sizeof(KemraEngine::CullingGroupEvent) == 8 && offsetof(KemraEngine::CullingGroupEvent, m_PrevState) == 4 &&
        offsetof(KemraEngine::CullingGroupEvent, m_ThisState) == 5,
    "the engine writes culling events at a stride of 8 bytes");
static_assert(offsetof(KemraEngine::CullingGroup, nativeGroup) == covane::kObjectHeaderSize,
    "the native group is the first field");

namespace KemraEngine
{
using namespace covane;

void CullingGroup::Dispose()
{
    KEMRA_INTERNAL_CALL("KemraEngine.CullingGroup::Dispose()", void(ScriptingObjectPtr))(this);
}

void CullingGroup::FinalizerFailure()
{
    KEMRA_INTERNAL_CALL("KemraEngine.CullingGroup::FinalizerFailure()", void(ScriptingObjectPtr))(this);
}

void CullingGroup::Finalize(covane::Object* self)
{
    // A non-null nativeGroup is the sign that the group was not disposed. A disposed group has 0
    // there, so the callback does nothing for it.
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* group = static_cast<CullingGroup*>(object);
            if (group->nativeGroup != nullptr)
                group->FinalizerFailure();
        },
        "System.Object");
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    if (group == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // Returning on a count of zero or less comes before the buffer is touched, so `events` is not
    // read in that case.
    if (group->onStateChanged == nullptr || count <= 0)
        return;
    auto* records = static_cast<CullingGroupEvent*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        // A handler may clear the field in the middle of a batch. With three records, clearing it
        // during record 0 makes record 1 raise here, and records 1 and 2 are not delivered.
        Delegate* handlers = group->onStateChanged;
        if (handlers == nullptr)
            RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        // Values go in the argument array by address.
        CullingGroupEvent record = records[i];
        void* arguments[] = {&record};
        covane::Object* exception = nullptr;
        DelegateInvoke(handlers, arguments, 1, &exception);
        // Raising leaves the loop, so the records after the failing one are dropped.
        if (exception != nullptr)
            Raise(static_cast<Exception*>(exception));
    }
}

namespace
{
// Script-side Invoke of the delegate type. The target is the delegate itself, and the argument
// array is passed through as it came, so it must already hold the address of one event record.
// SendEvents does not come through here; it calls DelegateInvoke directly.
covane::Object* InvokeStateChanged(const Method*, covane::Object* target, void** arguments)
{
    covane::Object* exception = nullptr;
    DelegateInvoke(static_cast<Delegate*>(target), arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return nullptr;
}
const char* const kStateChangedParameters[] = {"KemraEngine.CullingGroupEvent"};
constexpr MethodDef kStateChangedMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeStateChanged, "System.Void", kStateChangedParameters, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(StateChanged, WithMethods(DeclareEngineClass("KemraEngine", "CullingGroup/StateChanged",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(Delegate)), kStateChangedMethods))

constexpr FieldDef kEventFields[] = {
    COVANE_FIELD(CullingGroupEvent, m_Index, kFieldPrivate),
    COVANE_FIELD(CullingGroupEvent, m_PrevState, kFieldPrivate),
    COVANE_FIELD(CullingGroupEvent, m_ThisState, kFieldPrivate),
};
// The declared size counts an object header in front of the 8 data bytes, although the records in
// the engine's buffer have none.
KEMRA_ENGINE_CLASS(CullingGroupEventClass, WithFields(DeclareEngineClass("KemraEngine", "CullingGroupEvent", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(CullingGroupEvent)), kEventFields))

constexpr FieldDef kGroupFields[] = {
    COVANE_FIELD_TYPED(CullingGroup, nativeGroup, "System.IntPtr", kFieldPrivate),
    COVANE_FIELD_TYPED(CullingGroup, onStateChanged, "KemraEngine.CullingGroup/StateChanged", kFieldPublic),
};
constexpr MethodDef kGroupMethods[] = {
    COVANE_METHOD(CullingGroup, Dispose, kMethodPublic),
    COVANE_METHOD(CullingGroup, FinalizerFailure, kMethodPrivate),
    COVANE_METHOD(CullingGroup, SendEvents, kMethodPrivate | kMethodStatic),
};
// The finaliser is set on the finished definition, so a lambda builds it, changes it and is called
// on the spot to yield the value.
KEMRA_ENGINE_CLASS(CullingGroupClass, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "CullingGroup", "System.Object", kTypePublic, sizeof(CullingGroup)),
        kGroupFields, kGroupMethods);
    def.finalizer = &CullingGroup::Finalize;
    return def;
}())
}
}
