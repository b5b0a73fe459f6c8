#pragma once

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The least form of the script events: the event base's construction and
// the events of one to four arguments, whose constructors size their
// argument arrays before the base constructor runs. Adding, removing and
// invoking listeners belong to the GUI family.
namespace KemraEngine
{
// The runtime listeners of an event.
struct InvokableCallList : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.InvokableCallList";
};

// The listeners stored with the event's owner.
struct PersistentCallGroup : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.PersistentCallGroup";
};

struct KemraEventBase : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Events.KemraEventBase";

    InvokableCallList* m_Calls;
    PersistentCallGroup* m_PersistentCalls;
    bool m_CallsDirty;

    // Calls dirty, an empty call list, an empty persistent-call group.
    void Construct();
};

// KemraEvent1 to KemraEvent4: one argument slot per event argument.
struct KemraEventWithArguments : KemraEventBase
{
    covane::Array* invokeArguments;
    void ConstructWithArguments(int32_t count);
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
