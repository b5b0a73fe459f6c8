/*
 * Builds, caches and runs the flat command lists that move script fields to or from a transfer
 * back end. A build walks a class and its bases into a ScriptTransferCommandList, and the cache
 * then takes over the commands together with the blocks their payloads point into. Later transfers
 * find a list by key and hand it to the runner, whose commands share one cursor. Each hand-over of
 * owned blocks ends by clearing the source's list, so a block is freed once. Caches and field
 * layouts are completed privately, then published by compare-and-swap.
 */
#include "Runtime/Mono/Serialization/ScriptTransferCommands.h"

#include <new>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldSelection.h"
#include "Runtime/Mono/Serialization/StreamedReaderCommands.h"
#include "Runtime/Mono/Serialization/StreamedWriterCommands.h"
#include "Runtime/Mono/Serialization/RemapCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeGeneratorCommands.h"
#include "Runtime/Mono/Serialization/TypeTreeReaderCommands.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"

void ScriptTransferCommandList::Append(const ScriptTransferCommandArray& more)
{
    for (const ScriptTransferCommand& command : more)
        commands.push_back(command);
}

// Joining a run does not compare callbacks: the one given with a run's first field serves every
// field that joins it, so callers must pass the same run command throughout a list.
void ScriptTransferCommandList::AppendPlainField(ScriptTransferCommandFunction callback, int32_t offset,
    PlainFieldShape shape)
{
    const PlainFieldRunEntry entry{offset, shape, 0};
    // An aligned 1-byte field counts as (1 + 3) & ~3 = 4 bytes and an aligned 12-byte field stays
    // 12; an unaligned 1-byte field counts as 1.
    const uint32_t bytes = shape.align ? (shape.bytes + 3u) & ~3u : shape.bytes;
    // A run is open only while its command is the last one, so appending any other command closes
    // it without a reset. SIZE_MAX is tested first because adding 1 wraps it to 0, which would
    // match an empty list.
    if (m_OpenPlainRun != SIZE_MAX && m_OpenPlainRun + 1 == commands.size())
    {
        // The run is kept as an index and looked up anew each time, since a growing array may move
        // its commands.
        auto& run = *reinterpret_cast<PlainFieldRunPayload*>(commands[m_OpenPlainRun].payload);
        if (run.count < kPlainFieldRunCapacity)
        {
            run.entries[run.count++] = entry;
            run.streamBytes += bytes;
            return;
        }
    }
    // Reached when no run is open or the open one is full: with a capacity of 10, the eleventh
    // consecutive field starts a second command.
    PlainFieldRunPayload run = {};
    run.count = 1;
    run.streamBytes = bytes;
    run.entries[0] = entry;
    Append(callback, run);
    m_OpenPlainRun = commands.size() - 1;
}

// The commands and block pointers are copied, then the source forgets its blocks so that only this
// list frees them. The open run is not carried over, so the next plain field starts a new one.
ScriptTransferCommandList::ScriptTransferCommandList(ScriptTransferCommandList&& other)
    : commands(other.commands), depthLimitReported(other.depthLimitReported), ownedBlocks(other.ownedBlocks)
{
    other.ownedBlocks.clear();
}

ScriptTransferCommandList::~ScriptTransferCommandList()
{
    for (void* block : ownedBlocks)
        KEMRA_FREE(kMemMono, block);
}

void ScriptTransferCommandList::AppendNested(ScriptTransferCommandList& nested)
{
    Append(nested.commands);
    for (void* block : nested.ownedBlocks)
        ownedBlocks.push_back(block);
    // The blocks now belong to this list. If nested kept them, its destructor would free memory
    // that the appended commands still point into.
    nested.ownedBlocks.clear();
}

void* ScriptTransferCommandList::AllocateOwned(size_t size)
{
    void* block = KEMRA_MALLOC(kMemMono, size);
    // From here on the list frees the block, so the caller must not.
    ownedBlocks.push_back(block);
    return block;
}

// ---- Running ----

void RunScriptTransferCommands(const ScriptTransferCommand* commands, size_t count, void* transfer,
    const ScriptTransferRunArguments& arguments)
{
    ScriptCommandCursor cursor{commands, commands, commands + count, count};
    ScriptTransferRunContext context;
    // Fills only the inherited argument part of the context; the cursor and the transfer are set
    // separately.
    static_cast<ScriptTransferRunArguments&>(context) = arguments;
    context.cursor = &cursor;
    context.transfer = transfer;
    while (cursor.next != cursor.end)
    {
        // The cursor moves on before the call, so a callback finds `next` at the command after its
        // own and can push it further. Advancing after the call would skip one command too many.
        const ScriptTransferCommand* command = cursor.next++;
        command->callback(command->payload, context);
    }
}

// ---- Serialization callbacks ----

namespace
{
void InvokeSerializationCallback(const SerializationCallbackPayload& payload, const ScriptTransferRunContext& context)
{
    // Without an instance there is nothing to call the method on.
    if (context.instance == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(payload.method);
    invocation.object = static_cast<ScriptingObjectPtr>(context.instance);
    invocation.InvokeIgnoringException();
}

// Which of the pair each kind invokes: the writers before they look at a
// field, the readers once every field is in.
template<bool kInvokeBefore, bool kInvokeAfter>
void SerializationCallbackCommand(const void* payload, ScriptTransferRunContext& context)
{
    const SerializationCallbackPayload& callback = *static_cast<const SerializationCallbackPayload*>(payload);
    // With both template flags false neither half can hold, so the command stays in the list but
    // does nothing.
    if ((kInvokeBefore && callback.isBefore) || (kInvokeAfter && callback.isAfter))
        InvokeSerializationCallback(callback, context);
}

// The remap kind calls the after-method only when it stores its answers back.
void RemapSerializationCallbackCommand(const void* payload, ScriptTransferRunContext& context)
{
    const SerializationCallbackPayload& callback = *static_cast<const SerializationCallbackPayload*>(payload);
    const bool writesBack = static_cast<PPtrRemapTransfer*>(context.transfer)->IsReadingPPtr();
    if (callback.isBefore || (callback.isAfter && writesBack))
        InvokeSerializationCallback(callback, context);
}

}

ScriptTransferCommandFunction GetSerializationCallbackCommand(ScriptTransferKind kind)
{
    switch (kind)
    {
        case kScriptTransferStreamedWriter: return &SerializationCallbackCommand<true, false>;
        case kScriptTransferStreamedReader:
        case kScriptTransferStreamedSwapReader:
        case kScriptTransferTypeTreeReader: return &SerializationCallbackCommand<false, true>;
        case kScriptTransferTypeTreeGenerator: return &SerializationCallbackCommand<false, false>;
        case kScriptTransferRemap: return &RemapSerializationCallbackCommand;
    }
    // A value without a case, such as 4, gets the command that does nothing and not a null
    // pointer, so the result can be called.
    return &SerializationCallbackCommand<false, false>;
}

ScriptTransferCommandFunction GetStreamedWriterSerializationCallback()
{
    return GetSerializationCallbackCommand(kScriptTransferStreamedWriter);
}

ScriptTransferCommandFunction GetStreamedReaderSerializationCallback()
{
    return GetSerializationCallbackCommand(kScriptTransferStreamedReader);
}

const ScriptTransferKindCommands* GetScriptTransferKindCommands(ScriptTransferKind kind)
{
    switch (kind)
    {
        case kScriptTransferStreamedReader: return &GetStreamedReaderCommands();
        case kScriptTransferStreamedSwapReader: return &GetStreamedSwapReaderCommands();
        case kScriptTransferStreamedWriter: return &GetStreamedWriterCommands();
        case kScriptTransferTypeTreeReader: return &GetTypeTreeReaderCommands();
        case kScriptTransferTypeTreeGenerator: return &GetTypeTreeGeneratorCommands();
        case kScriptTransferRemap: return &GetRemapCommands();
    }
    return nullptr;
}

void EmitSerializationCallbackCommand(const ScriptTransferKindCommands& kind, const ScriptingMethod& method,
    ScriptingClassPtr interfaceClass, ScriptingClassPtr klass, ScriptTransferCommandList& list, bool isAfter,
    bool isBefore)
{
    // Tested before any object is created, so classes without the interface cost no allocation.
    if (method.IsNull() || !ScriptingClassIsSubclassOf(klass, interfaceClass))
        return;
    // Virtual resolution needs an object of the class; no constructor runs,
    // and the object is left to the collector.
    ScriptingObjectPtr throwaway = ScriptingNewObject(klass);
    if (throwaway == nullptr)
        return;
    ScriptingMethod resolved;
    ScriptingMethodFromVirtual(resolved, throwaway, method);
    // The interface's own method answers when the class implements none.
    if (resolved.IsNull() || resolved == method)
        return;
    // The payload records which of the two methods this is; whether it is invoked is decided at
    // run time by the kind's own callback command.
    list.Append(kind.serializationCallback,
        SerializationCallbackPayload{resolved, (uint8_t)(isBefore ? 1 : 0), (uint8_t)(isAfter ? 1 : 0)});
}

void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style)
{
    IIMGUI* imgui = GetIIMGUI();
    // Without the IMGUI interface the style class stays null and the function returns without
    // calling anything.
    ScriptingClassPtr styleClass = imgui != nullptr ? imgui->GetGUIStyleClass() : nullptr;
    if (style == nullptr || styleClass == nullptr)
        return;
    ScriptingMethod method;
    // The search starts at the style class that the IMGUI interface reports, not at the class of
    // the object passed in.
    FindMethodInClassHierarchy(method, styleClass, "InternalOnAfterDeserialize", 0);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = style;
    invocation.InvokeIgnoringException();
}

// ---- Building ----

namespace
{
bool IsEngineBaseClass(ScriptingClassPtr klass, const CommonScriptingClasses& common)
{
    // Compares exact classes, so a script's own intermediate base is still walked; only these
    // three end the walk.
    return klass == common.monoBehaviour || klass == common.scriptableObject || klass == common.object;
}

void EmitCallback(const ScriptCommandBuildContext& context, ScriptTransferCommandList& list, bool isAfter)
{
    const CommonScriptingClasses& common = *context.commonClasses;
    // The flags are opposites, so a command emitted here carries exactly one of isBefore and
    // isAfter.
    EmitSerializationCallbackCommand(*context.kind, isAfter ? common.onAfterDeserialize : common.onBeforeSerialize,
        common.iSerializationCallbackReceiver, context.classWalked, list, isAfter, !isAfter);
}
}

ScriptCommandBuildContext MakeScriptCommandBuildContext(ScriptingClassPtr klass, const ScriptTransferKindCommands& kind)
{
    return ScriptCommandBuildContext{klass, &GetCommonScriptingClasses(), 0, &kind};
}

// Recursion reaches the topmost script base before any field is emitted. For C deriving from B
// deriving from MonoBehaviour, the list is before-callback of C, fields of B, fields of C,
// after-callback of C.
void BuildScriptTransferCommands(const ScriptCommandBuildContext& context, ScriptTransferCommandList& list,
    bool baseClass)
{
    if (context.classWalked == nullptr)
        return;
    // Base levels emit no callbacks: the method is resolved on the outermost class, and a pair per
    // level would invoke it again for the same object.
    if (!baseClass)
        EmitCallback(context, list, false);

    ScriptingClassPtr parent = ScriptingClassGetParent(context.classWalked);
    if (parent != nullptr && !IsEngineBaseClass(parent, *context.commonClasses))
    {
        // Only the class changes in the copy. Depth stays the same, so a long inheritance chain
        // does not count as nesting.
        ScriptCommandBuildContext base = context;
        base.classWalked = parent;
        BuildScriptTransferCommands(base, list, true);
    }

    ScriptingFieldVector fields;
    ScriptingClassCollectFields(context.classWalked, fields);
    for (ScriptingFieldPtr field : fields)
    {
        ScriptFieldInfo info;
        // A field that GetScriptFieldInfo turns down adds no field commands, and the walk goes on
        // with the next one.
        if (GetScriptFieldInfo(info, field, context, list))
            EmitScriptFieldCommands(context, info, list);
    }

    if (!baseClass)
        EmitCallback(context, list, true);
}

// ---- The per-class cache ----

const ScriptTransferCommandArray* ScriptTransferCommandCache::Find(ScriptTransferKey key) const
{
    // Only the first `count` entries are filled; the rest are constructed but hold no list, so the
    // scan must not reach them.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].kind == key.kind && entries[i].referencesOnly == key.referencesOnly)
            return &entries[i].commands;
    return nullptr;
}

namespace
{
// The byte-swapping reader is left out: its lists are built per object.
constexpr ScriptTransferKind kCachedKinds[] = {kScriptTransferStreamedReader, kScriptTransferStreamedWriter,
    kScriptTransferTypeTreeGenerator, kScriptTransferRemap, kScriptTransferTypeTreeReader};
}

ScriptTransferCommandCache* CreateScriptTransferCommandCache(ScriptingClassPtr klass, bool& depthLimitReported)
{
    // This is raw memory and no constructor runs for the struct. Each member that needs one is
    // constructed in place below, and DestroyScriptTransferCommandCache has to undo exactly that
    // by hand.
    void* block = KEMRA_MALLOC_ALIGNED(kMemMono, sizeof(ScriptTransferCommandCache), 16);
    ScriptTransferCommandCache* cache = static_cast<ScriptTransferCommandCache*>(block);
    cache->count = 0;
    // All nine entries are constructed although five get filled, because destruction goes over the
    // whole array.
    for (ScriptTransferCommandCacheEntry& entry : cache->entries)
    {
        entry.kind = 0;
        entry.referencesOnly = 0;
        new (&entry.commands) ScriptTransferCommandArray(kMemDynamicArray);
        new (&entry.ownedBlocks) dynamic_array<void*>(kMemMono);
    }
    // The counter is shared by all threads and incremented before use, so the first cache gets
    // serial 1.
    static std::atomic<uint64_t> s_Serials{0};
    cache->serial = ++s_Serials;
    new (&cache->fieldLayout) std::atomic<TypeTree*>(nullptr);
    for (ScriptTransferKind kind : kCachedKinds)
    {
        // Dereferenced without a null check: each kind in kCachedKinds needs a case in
        // GetScriptTransferKindCommands.
        const ScriptTransferKindCommands& commands = *GetScriptTransferKindCommands(kind);
        ScriptTransferCommandList list;
        // If the first kind logs the depth message, the flag reaches the four later builds through
        // this line and they stay silent.
        list.depthLimitReported = depthLimitReported;
        BuildScriptTransferCommands(MakeScriptCommandBuildContext(klass, commands), list, false);
        ScriptTransferCommandCacheEntry& entry = cache->entries[cache->count++];
        entry.commands.assign(list.commands.begin(), list.commands.end());
        entry.ownedBlocks.assign(list.ownedBlocks.begin(), list.ownedBlocks.end());
        // The copied commands still point into these blocks. Without the clear, the list's
        // destructor would free them at the end of this iteration.
        list.ownedBlocks.clear();
        entry.kind = commands.key.kind;
        entry.referencesOnly = commands.key.referencesOnly;
        depthLimitReported = depthLimitReported || list.depthLimitReported;
    }
    return cache;
}

void DestroyScriptTransferCommandCache(ScriptTransferCommandCache* cache)
{
    if (cache == nullptr)
        return;
    for (ScriptTransferCommandCacheEntry& entry : cache->entries)
    {
        // The destructor is called by hand because the entry lives in raw memory; the blocks are
        // freed separately, as the array holds only their pointers.
        entry.commands.~ScriptTransferCommandArray();
        for (void* block : entry.ownedBlocks)
            KEMRA_FREE(kMemMono, block);
        entry.ownedBlocks.~dynamic_array<void*>();
    }
    KemraDeleteWithLabel(cache->fieldLayout.load(), kMemTypeTree);
    cache->fieldLayout.~atomic<TypeTree*>();
    // Frees the raw block last, after every member built in place has been destroyed.
    KEMRA_FREE(kMemMono, cache);
}

ScriptTransferCommandCache* GetScriptTransferCommandCache(MonoScriptCache* scriptCache, bool& depthLimitReported)
{
    if (scriptCache == nullptr)
        return nullptr;
    std::atomic<ScriptTransferCommandCache*>& slot = scriptCache->GetTransferCommandCacheSlot();
    ScriptTransferCommandCache* cache = slot.load();
    // The body runs at most once: either the exchange installs the new cache, or it fails because
    // the slot is no longer null and `expected` receives the other thread's cache.
    while (cache == nullptr)
    {
        ScriptTransferCommandCache* built = CreateScriptTransferCommandCache(scriptCache->GetClass(), depthLimitReported);
        ScriptTransferCommandCache* expected = nullptr;
        if (slot.compare_exchange_strong(expected, built))
            cache = built;
        else
        {
            // Another thread installed its cache meanwhile: use that one.
            DestroyScriptTransferCommandCache(built);
            cache = expected;
        }
    }
    return cache;
}

const TypeTree& GetScriptFieldLayout(ScriptTransferCommandCache& cache, ScriptingClassPtr klass)
{
    // The acquire pairs with the release of the installing exchange, so a thread that sees the
    // pointer also sees the finished tree.
    TypeTree* layout = cache.fieldLayout.load(std::memory_order_acquire);
    if (layout != nullptr)
        return *layout;
    TypeTree* built = KEMRA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    TypeTreeGenerator generator(*built, 0);
    generator.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    // Without an instance nothing is read or created; the nodes are those of any instance.
    if (const ScriptTransferCommandArray* commands = cache.Find(GetTypeTreeGeneratorCommands().key))
        RunScriptTransferCommands(*commands, &generator, ScriptTransferRunArguments{1, nullptr, klass});
    // The tree has to be complete here, since the exchange below makes it visible to other
    // threads.
    generator.EndTransfer();
    TypeTree* expected = nullptr;
    if (cache.fieldLayout.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
        return *built;
    // Another thread installed its layout meanwhile: use that one.
    KemraDeleteWithLabel(built, kMemTypeTree);
    // The failed exchange wrote the installed tree into `expected`. The reference stays valid
    // until the cache is destroyed.
    return *expected;
}

const ScriptTransferCommandArray* FindScriptTransferCommands(MonoScriptCache* scriptCache, ScriptTransferKey key,
    bool& depthLimitReported)
{
    // The cache is built before the key is looked up, so even a key that is not cached causes all
    // five lists to be built on first use.
    ScriptTransferCommandCache* cache = GetScriptTransferCommandCache(scriptCache, depthLimitReported);
    return cache != nullptr ? cache->Find(key) : nullptr;
}
