#include "Runtime/Mono/Serialization/TransferScriptObject.h"

#include <cstring>
#include <set>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// The component's own stored fields: the behaviour's, then the script
// reference and the name. Anything else under the stored root is a script field.
const char* const kBehaviourFields[] = {"m_GameObject", "m_Enabled", "m_Script", "m_Name"};

Mutex& WarnedMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

std::set<ScriptingClassPtr, std::less<ScriptingClassPtr>, stl_allocator<ScriptingClassPtr, kMemMono>>& WarnedClasses()
{
    static std::set<ScriptingClassPtr, std::less<ScriptingClassPtr>, stl_allocator<ScriptingClassPtr, kMemMono>> s_Warned;
    return s_Warned;
}

void WarnUnreadScriptFields(ScriptingClassPtr klass)
{
    {
        MutexAutoLock lock(WarnedMutex());
        if (!WarnedClasses().insert(klass).second)
            return;
    }
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    const char* nameSpace = klass != nullptr ? ScriptingClassGetNamespace(klass) : nullptr;
    EngineString fullName = nameSpace != nullptr && nameSpace[0] != '\0'
        ? FormatString("%s.%s", nameSpace, name != nullptr ? name : "")
        : EngineString(name != nullptr ? name : "Unknown");
    LogWarning(FormatString("The script fields of '%s' were not read: script field serialization is not available; "
                            "the stored values are skipped.",
        fullName.c_str()));
}

bool IsBehaviourField(const char* name)
{
    for (const char* field : kBehaviourFields)
        if (std::strcmp(field, name) == 0)
            return true;
    return false;
}

template<class Reader>
void CheckStreamFullyRead(Reader& transfer, ScriptingClassPtr klass)
{
    if (transfer.GetCachedReader().GetBytesLeft() > 0)
        WarnUnreadScriptFields(klass);
}
}

namespace
{
// The class's cached list of the kind, or one built for this call into
// `perCall` (no script cache, or a kind that is never cached). The per-call
// list is the caller's local, freed however the transfer is left.
const ScriptTransferCommandArray& FindOrBuildCommands(const ScriptTransferKindCommands& kind, ScriptingClassPtr klass,
    MonoScriptCache* cache, ScriptTransferCommandList& perCall)
{
    bool depthLimitReported = false;
    if (const ScriptTransferCommandArray* cached = FindScriptTransferCommands(cache, kind.key, depthLimitReported))
        return *cached;
    BuildScriptTransferCommands(MakeScriptCommandBuildContext(klass, kind), perCall, false);
    return perCall.commands;
}

template<class Transfer>
void RunScriptFieldCommands(const ScriptTransferKindCommands& kind, Transfer& transfer, ScriptingObjectPtr instance,
    ScriptingClassPtr klass, MonoScriptCache* cache)
{
    ScriptTransferCommandList perCall;
    const ScriptTransferCommandArray& commands = FindOrBuildCommands(kind, klass, cache, perCall);
    RunScriptTransferCommands(commands, &transfer, ScriptTransferRunArguments{1, instance, klass});
}
}

void TransferScriptObject(StreamedWriter& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(GetStreamedWriterCommands(), transfer, instance, klass, cache);
}

void TransferScriptObject(StreamedReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(GetStreamedReaderCommands(), transfer, instance, klass, cache);
}

void TransferScriptObject(PPtrRemapTransfer&, ScriptingObjectPtr, ScriptingClassPtr, MonoScriptCache*)
{
}

void TransferScriptObject(TypeTreeGenerator&, ScriptingObjectPtr, ScriptingClassPtr, MonoScriptCache*)
{
}

void TransferScriptObject(StreamedSwapReader& transfer, ScriptingObjectPtr, ScriptingClassPtr klass,
    MonoScriptCache*)
{
    CheckStreamFullyRead(transfer, klass);
}

void TransferScriptObject(TypeTreeReader& transfer, ScriptingObjectPtr, ScriptingClassPtr klass, MonoScriptCache*)
{
    // Fields are found by name in the stored tree, so what is left is any
    // stored field of the component's root that is not one of its own.
    TypeTreeIterator root = transfer.GetCurrentStoredNode();
    if (root.IsNull())
        return;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        if (!IsBehaviourField(child.GetName()))
        {
            WarnUnreadScriptFields(klass);
            return;
        }
    }
}

void ClearUnreadScriptFieldWarnings()
{
    MutexAutoLock lock(WarnedMutex());
    WarnedClasses().clear();
}
