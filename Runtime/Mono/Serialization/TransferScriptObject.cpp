#include "Runtime/Mono/Serialization/TransferScriptObject.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/RemapCommands.h"
#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeReaderCommands.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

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

namespace
{
// Data stored exactly as the class lays its fields out now are read by its
// streamed reader list: a lookup per field would find each stored field
// where the stream has it and read the same bytes into it, one by one, and
// the stream is read with no lookup at all. Data of the other byte order
// keep the lookups (the swapping list is built per read).
bool ReadScriptFieldsAsLaidOut(TypeTreeReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    if (cache == nullptr || klass == nullptr || transfer.SwapsEndianness())
        return false;
    bool depthLimitReported = false;
    ScriptTransferCommandCache* commands = GetScriptTransferCommandCache(cache, depthLimitReported);
    const ScriptTransferCommandArray* reader =
        commands != nullptr ? commands->Find(GetStreamedReaderCommands().key) : nullptr;
    if (reader == nullptr)
        return false;
    const TypeTree& layout = GetScriptFieldLayout(*commands, klass);
    return transfer.ReadRemainingFieldsAsLaidOut(TypeTreeIterator(layout), commands->serial,
        [&](CachedReader& cached, uint64_t position) {
            StreamedReader streamed(transfer.GetFlags(), transfer.GetMemoryLabel());
            streamed.SetUserData(transfer.GetUserData());
            streamed.SetAllocator(transfer.GetAllocator());
            // The streamed reader goes on over the same range and hands the
            // state back, a range error included, however the read is left.
            struct Borrowed
            {
                CachedReader& owner;
                CachedReader& borrower;
                Borrowed(CachedReader& from, CachedReader& to) : owner(from), borrower(to) { borrower.Swap(owner); }
                ~Borrowed() { borrower.Swap(owner); }
            } borrowed(cached, streamed.GetCachedReader());
            streamed.GetCachedReader().UpdateReadCache(position);
            RunScriptTransferCommands(*reader, &streamed, ScriptTransferRunArguments{1, instance, klass});
        });
}
}

void TransferScriptObject(TypeTreeReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    if (ReadScriptFieldsAsLaidOut(transfer, instance, klass, cache))
        return;
    // The top-level script fields are looked up under the script class's
    // name, so the field renames registered for that class apply to them.
    if (const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr)
        transfer.SetCurrentTypeName(name);
    RunScriptFieldCommands(GetTypeTreeReaderCommands(), transfer, instance, klass, cache);
}
