#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ScriptingObject.h"

class MonoScriptCache;
class TypeTree;
struct CommonScriptingClasses;

// The command lists that move a script object's serialized fields: per
// script class and transfer kind a flat array of fixed-size commands, each a
// function and an inline payload, built once from the class's fields and run
// against every instance. Reflection happens only while a list is built.
//
// Thread safety: lists are built on whichever thread transfers a class first
// (the main thread or the attached loading thread) and touch only the list
// being built; a class's cache is installed by one compare-and-swap and is
// read-only afterwards, shared without locks.

// The key code of a transfer kind; with the references-only byte it forms
// the key under which a class's list is cached. Code 4 is not used.
enum ScriptTransferKind : uint8_t
{
    kScriptTransferStreamedReader = 1,
    kScriptTransferStreamedSwapReader = 2,
    kScriptTransferStreamedWriter = 3,
    kScriptTransferTypeTreeReader = 5,
    kScriptTransferTypeTreeGenerator = 6,
    kScriptTransferRemap = 7,
};

struct ScriptTransferKey
{
    uint8_t kind;
    uint8_t referencesOnly;
};

struct ScriptTransferRunContext;
typedef void (*ScriptTransferCommandFunction)(const void* payload, ScriptTransferRunContext& context);

// The largest payload, an array command's, is 84 bytes with 8-byte handles.
constexpr size_t kScriptTransferPayloadCapacity = 88;

// Plain data: copied by value when lists are assembled, owning nothing.
// What a payload points to belongs to the script runtime and lives as long
// as the scripting domain.
struct ScriptTransferCommand
{
    ScriptTransferCommandFunction callback;
    alignas(8) unsigned char payload[kScriptTransferPayloadCapacity];
};
static_assert(sizeof(ScriptTransferCommand) == 96, "a command is its function and an 88-byte payload");
static_assert(std::is_trivially_copyable_v<ScriptTransferCommand>, "lists are copied with plain memory copies");

typedef dynamic_array<ScriptTransferCommand> ScriptTransferCommandArray;

// Consecutive plain fields (numbers, bools, vectors, colours) that a kind
// moves as one command: one call and one look at the stream for the lot,
// where a command per field costs a call through a pointer that changes
// from field to field.
struct PlainFieldShape
{
    uint8_t bytes;   // 0: not a plain field
    uint8_t isBool;  // stored as (byte != 0)
    uint8_t align;   // followed by the stream's 4-byte alignment
};

struct PlainFieldRunEntry
{
    int32_t offset;
    PlainFieldShape shape;
    uint8_t unused;
};

constexpr uint32_t kPlainFieldRunCapacity = 10;

struct PlainFieldRunPayload
{
    uint32_t count;
    // The bytes the run consumes from a 4-byte aligned position: each
    // entry's, rounded up to 4 where it aligns.
    uint32_t streamBytes;
    PlainFieldRunEntry entries[kPlainFieldRunCapacity];
};
static_assert(sizeof(PlainFieldRunPayload) <= kScriptTransferPayloadCapacity, "a run fits a command");

// The commands of one (class, key) while they are built. Owns the blocks its
// commands point into (the former-name lists), until a cache takes them.
struct ScriptTransferCommandList
{
    ScriptTransferCommandArray commands{kMemDynamicArray};
    // Set once the nesting-depth message is logged, so one build logs it once.
    bool depthLimitReported = false;
    dynamic_array<void*> ownedBlocks{kMemMono};

    ScriptTransferCommandList() = default;
    ScriptTransferCommandList(ScriptTransferCommandList&& other);
    ScriptTransferCommandList(const ScriptTransferCommandList&) = delete;
    ScriptTransferCommandList& operator=(const ScriptTransferCommandList&) = delete;
    ~ScriptTransferCommandList();

    // A nested block's commands, and its blocks with them.
    void AppendNested(ScriptTransferCommandList& nested);
    // A block of `size` bytes (label kMemMono) that lives as long as the commands.
    void* AllocateOwned(size_t size);

    template<class Payload>
    void Append(ScriptTransferCommandFunction callback, const Payload& payload)
    {
        static_assert(sizeof(Payload) <= kScriptTransferPayloadCapacity, "the payload fits the command");
        static_assert(std::is_trivially_copyable_v<Payload>, "payloads are plain data");
        ScriptTransferCommand& command = commands.push_back();
        command.callback = callback;
        std::memset(command.payload, 0, sizeof(command.payload));
        std::memcpy(command.payload, &payload, sizeof(Payload));
    }
    void Append(const ScriptTransferCommandArray& more);
    // Adds the field to the run command that ends the list, or starts a new
    // run with `callback`: never across a command of another kind, so a
    // run stays within one block of fields.
    void AppendPlainField(ScriptTransferCommandFunction callback, int32_t offset, PlainFieldShape shape);

private:
    // The index of the run command fields may still join; none when it is
    // not the last command.
    size_t m_OpenPlainRun = SIZE_MAX;
};

// Where a running list stands. A command that consumes the commands after it
// (a nested block) moves `next` past them; the runner continues from `next`.
struct ScriptCommandCursor
{
    const ScriptTransferCommand* begin;
    const ScriptTransferCommand* next;
    const ScriptTransferCommand* end;
    size_t count;
};

// What a list runs against.
struct ScriptTransferRunArguments
{
    // 1: `instance` is a managed object and field offsets apply as they are;
    // 0: it is a value type's raw data, and offsets lose the object header.
    uint8_t isObject;
    void* instance;  // null when no object could be had: fields then read as zero
    ScriptingClassPtr instanceClass;
};

// What every command receives.
struct ScriptTransferRunContext : ScriptTransferRunArguments
{
    ScriptCommandCursor* cursor;
    void* transfer;  // the transfer back end of the kind
};

// Runs the commands against the arguments with one cursor over them.
void RunScriptTransferCommands(const ScriptTransferCommand* commands, size_t count, void* transfer,
    const ScriptTransferRunArguments& arguments);
inline void RunScriptTransferCommands(const ScriptTransferCommandArray& commands, void* transfer,
    const ScriptTransferRunArguments& arguments)
{
    RunScriptTransferCommands(commands.data(), commands.size(), transfer, arguments);
}

// ---- Transfer kinds ----

// Field kinds in the classifier's order (ScriptFieldSelection.h). A kind's
// table maps each to its command, or to null where it has none.
enum ScriptFieldKind : uint8_t
{
    kScriptFieldNone = 0,
    kScriptFieldBool,
    kScriptFieldChar,
    kScriptFieldSInt8,
    kScriptFieldUInt8,
    kScriptFieldSInt16,
    kScriptFieldUInt16,
    kScriptFieldSInt32,
    kScriptFieldUInt32,
    kScriptFieldSInt64,
    kScriptFieldUInt64,
    kScriptFieldFloat,
    kScriptFieldDouble,
    kScriptFieldString,
    kScriptFieldVector3,
    kScriptFieldVector2,
    kScriptFieldVector4,
    kScriptFieldRect,
    kScriptFieldQuaternion,
    kScriptFieldMatrix4x4,
    kScriptFieldBounds,
    kScriptFieldColor,
    kScriptFieldColor32,
    kScriptFieldLayerMask,
    kScriptFieldAnimationCurve,
    kScriptFieldGradient,
    kScriptFieldRectOffset,
    kScriptFieldGUIStyle,
    kScriptFieldObjectReference,
    kScriptFieldKindCount,
};

// The kinds that can hold object references and survive references-only pruning.
inline bool IsReferenceFieldKind(ScriptFieldKind kind)
{
    return kind == kScriptFieldGUIStyle || kind == kScriptFieldObjectReference;
}

// One transfer kind's commands. The builder is the same for every kind; only
// this table differs. A kind with null field tables would hold the
// serialization callbacks only.
struct ScriptTransferKindCommands
{
    ScriptTransferKey key;
    ScriptTransferCommandFunction serializationCallback;
    const ScriptTransferCommandFunction* fieldCommands;    // kScriptFieldKindCount entries, or null
    const ScriptTransferCommandFunction* elementCommands;  // kScriptFieldKindCount entries, or null
    ScriptTransferCommandFunction nestedClass;
    ScriptTransferCommandFunction arrayField;
    ScriptTransferCommandFunction nestedClassArrayElements;
    // Kinds that move plain fields in runs: the run command, and each field
    // kind's shape (bytes 0 where the kind has its own command).
    ScriptTransferCommandFunction plainFieldRun = nullptr;
    const PlainFieldShape* plainFields = nullptr;
};

// The table of a kind code; null for code 4 and unknown codes.
const ScriptTransferKindCommands* GetScriptTransferKindCommands(ScriptTransferKind kind);

// ---- Building ----

// Passed to a builder; copied when the builder recurses.
struct ScriptCommandBuildContext
{
    ScriptingClassPtr classWalked;
    const CommonScriptingClasses* commonClasses;
    int32_t depth;
    const ScriptTransferKindCommands* kind;
};

// A context at depth 0 for a class, with the current common classes.
ScriptCommandBuildContext MakeScriptCommandBuildContext(ScriptingClassPtr klass, const ScriptTransferKindCommands& kind);

// Appends the commands of the context's class: [before-serialize], base-most
// fields first, own fields, [after-deserialize]. `baseClass` is false for
// the class the list is for and for nested classes (which get their own
// callback pair), true for the walk up the bases.
void BuildScriptTransferCommands(const ScriptCommandBuildContext& context, ScriptTransferCommandList& list,
    bool baseClass);

// Payload of a serialization-callback command.
struct SerializationCallbackPayload
{
    ScriptingMethod method;
    uint8_t isBefore;
    uint8_t isAfter;
};

// The serialization-callback command of a kind: the writers invoke the
// before-method, the readers the after-method, the generator neither, the
// remap kind the before-method always and the after-method only when it
// writes its answers back.
ScriptTransferCommandFunction GetSerializationCallbackCommand(ScriptTransferKind kind);

// Appends a callback command when `klass` implements the callback interface
// and resolves `method` to an implementation; nothing otherwise.
void EmitSerializationCallbackCommand(const ScriptTransferKindCommands& kind, const ScriptingMethod& method,
    ScriptingClassPtr interfaceClass, ScriptingClassPtr klass, ScriptTransferCommandList& list, bool isAfter,
    bool isBefore);

// For the reading kinds, after they stored a GUIStyle value into a script
// object: the style class's "InternalOnAfterDeserialize" (found by name in
// the class and its bases), invoked with no arguments when it exists.
void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style);

// ---- The per-class cache ----

struct ScriptTransferCommandCacheEntry
{
    uint8_t kind;
    uint8_t referencesOnly;
    ScriptTransferCommandArray commands;
    dynamic_array<void*> ownedBlocks;  // what the commands point into
};

// The lists of one script class for the five cached kinds; one block.
struct ScriptTransferCommandCache
{
    static constexpr int kEntryCount = 9;

    uint32_t count;
    ScriptTransferCommandCacheEntry entries[kEntryCount];
    // Names this cache alone for the process's life (caches freed and made
    // again at the same address get new serials): what a reader remembers
    // about the class's layout is keyed by it.
    uint64_t serial;
    // The type tree of the class's script fields (their subtrees under one
    // root), made on first request and installed once by compare-and-swap.
    std::atomic<TypeTree*> fieldLayout;

    // The entry's commands, or null when the key is not cached.
    const ScriptTransferCommandArray* Find(ScriptTransferKey key) const;
};

// Builds the lists of reader, writer, type-tree generator, remap and
// type-tree reader for `klass`. `depthLimitReported` carries in and out, so
// the depth message logs at most once per cache.
ScriptTransferCommandCache* CreateScriptTransferCommandCache(ScriptingClassPtr klass, bool& depthLimitReported);
// Null is ignored.
void DestroyScriptTransferCommandCache(ScriptTransferCommandCache* cache);

// The script cache's command cache, built and installed on first use; null
// for a null script cache.
ScriptTransferCommandCache* GetScriptTransferCommandCache(MonoScriptCache* scriptCache, bool& depthLimitReported);
// The cached commands of the key for the script cache's class, the class's
// cache built and installed on first use; null for a null script cache or a
// key that is not cached (the byte-swapping reader's).
const ScriptTransferCommandArray* FindScriptTransferCommands(MonoScriptCache* scriptCache, ScriptTransferKey key,
    bool& depthLimitReported);
// The cache's field layout (the tree its generator list describes without
// an instance), made on first request.
const TypeTree& GetScriptFieldLayout(ScriptTransferCommandCache& cache, ScriptingClassPtr klass);
