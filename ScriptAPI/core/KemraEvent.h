#pragma once

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The script events: the calls stored with their owner's data (persistent
// calls: target, method, a stored argument) and the bookkeeping that keeps
// them apart from the calls added at run time across serialization, with the
// events of none to four arguments, whose constructors size their argument
// arrays before the base constructor runs. Main thread only.
namespace KemraEngine
{
// The stored argument of one persistent call.
struct CallArgumentRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.ArgumentCache";

    Object* m_ObjectArgument;
    covane::String* m_ObjectArgumentAssemblyTypeName;
    int32_t m_IntArgument;
    float m_FloatArgument;
    covane::String* m_StringArgument;
    bool m_BoolArgument;

    void Construct() {}
    void OnBeforeSerialize() { ShortenTypeName(); }
    void OnAfterDeserialize() { ShortenTypeName(); }
    // Cuts the stored type name before its version, culture or key part,
    // whichever comes first.
    void ShortenTypeName();
    static covane::String* Shortened(covane::String* typeName);
};

// One stored call.
struct StoredCall : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.PersistentCall";

    Object* m_Target;
    covane::String* m_MethodName;
    int32_t m_Mode;
    CallArgumentRecord* m_Arguments;
    int32_t m_CallState;  // 2: invoked at run time only

    void Construct();
};

// The stored calls of an event, as its owner's data holds them.
struct StoredCallGroup : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.PersistentCallGroup";

    covane::ListObject* m_Calls;  // List<StoredCall>

    void Construct();
};

// The run-time side: the calls built from the stored ones, the calls added
// at run time, and those being executed.
struct CallTargetList : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.InvokableCallList";

    covane::ListObject* m_PersistentCalls;
    covane::ListObject* m_RuntimeCalls;
    covane::ListObject* m_ExecutingCalls;
    bool m_NeedsUpdate;

    void Construct();
    // Empties the calls built from stored ones and marks the list for update.
    void ClearStoredCalls();
};

struct KemraEventBase : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEventBase";

    CallTargetList* m_Calls;
    StoredCallGroup* m_PersistentCalls;
    covane::String* m_TypeName;
    bool m_CallsDirty;

    // Calls dirty, empty call lists, the run-time type's assembly-qualified name.
    void Construct();
    void OnBeforeSerialize() {}
    // The stored calls are rebuilt on the next use; the type name refreshed.
    void OnAfterDeserialize();
    void MarkStoredCallsDirty();
    covane::String* ToString();
};

// KemraEvent and KemraEvent1 to KemraEvent4: one argument slot per event argument.
struct KemraEventWithArguments : KemraEventBase
{
    covane::Array* invokeArguments;
    void ConstructWithArguments(int32_t count);
};
struct KemraEvent : KemraEventWithArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEvent";
    void Construct() { ConstructWithArguments(0); }
};
struct KemraEvent1 : KemraEventWithArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEvent1";
    void Construct() { ConstructWithArguments(1); }
};
struct KemraEvent2 : KemraEventWithArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEvent2";
    void Construct() { ConstructWithArguments(2); }
};
struct KemraEvent3 : KemraEventWithArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEvent3";
    void Construct() { ConstructWithArguments(3); }
};
struct KemraEvent4 : KemraEventWithArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEvent4";
    void Construct() { ConstructWithArguments(4); }
};
}
