#include "Runtime/Mono/Serialization/TransferScriptObject.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/RemapCommands.h"
#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeReaderCommands.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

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

void TransferScriptObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(GetRemapCommands(), transfer, instance, klass, cache);
}

void TransferScriptObject(TypeTreeGenerator& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(GetTypeTreeGeneratorCommands(), transfer, instance, klass, cache);
}

void TransferScriptObject(StreamedSwapReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(GetStreamedSwapReaderCommands(), transfer, instance, klass, cache);
}

void TransferScriptObject(TypeTreeReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    // The top-level script fields are looked up under the script class's
    // name, so the field renames registered for that class apply to them.
    if (const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr)
        transfer.SetCurrentTypeName(name);
    RunScriptFieldCommands(GetTypeTreeReaderCommands(), transfer, instance, klass, cache);
}
