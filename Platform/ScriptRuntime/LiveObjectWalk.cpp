/*
 * Traverses the script object graph depth first, with a heap-held stack instead of recursion, so a
 * long chain of objects cannot exhaust the thread's own stack. Roots come from the caller or from
 * static fields; draining then pops each object, tests it against the visited set and the filter,
 * batches matches and pushes its children. Visited set and batch last for the whole walk, so
 * several root calls share both. A walk that is begun must be ended, or the last partial batch is
 * lost and collection stays disabled.
 */
#include "Platform/ScriptRuntime/LiveObjectWalk.h"

#define GC_THREADS
#include <gc.h>

#include <unordered_set>
#include <vector>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"

namespace covane
{
struct LiveObjectWalk
{
    Class* filter;
    int32_t maxObjects;
    LiveObjectReport report;
    void* userData;
    LiveObjectWorldCallback onWorldStarted;
    std::vector<Object*, stl_allocator<Object*, kMemMono>> stack;
    std::vector<Object*, stl_allocator<Object*, kMemMono>> batch;
    std::unordered_set<Object*, std::hash<Object*>, std::equal_to<Object*>, stl_allocator<Object*, kMemMono>> visited;
};

namespace
{
void Flush(LiveObjectWalk* walk)
{
    if (!walk->batch.empty() && walk->report != nullptr)
        walk->report(walk->batch.data(), static_cast<int32_t>(walk->batch.size()), walk->userData);
    walk->batch.clear();
}

// Offsets in class metadata count from the start of an object, header included. A value stored in
// an array or a static field has no header, so its callers pass kObjectHeaderSize as `adjust`: a
// reference placed first in a struct has offset kObjectHeaderSize and is read at `base` itself.
// Null references are not pushed.
void PushAt(LiveObjectWalk* walk, const char* base, const MetaVector<size_t>& offsets, size_t adjust)
{
    for (size_t offset : offsets)
        if (Object* child = *reinterpret_cast<Object* const*>(base + offset - adjust))
            walk->stack.push_back(child);
}

void PushChildren(LiveObjectWalk* walk, Object* object)
{
    Class* klass = object->m_Class;
    if (klass->kind != kTypeSZArray)
    {
        PushAt(walk, reinterpret_cast<const char*>(object), klass->referenceOffsets, 0);
        return;
    }
    Array* array = static_cast<Array*>(object);
    Class* element = klass->elementClass;
    size_t length = ArrayLength(array);
    if (!element->isValueType)
    {
        for (size_t i = 0; i < length; ++i)
            if (Object* child = ArrayGetObject(array, i))
                walk->stack.push_back(child);
        return;
    }
    // Elements without references have nothing to follow, so large plain arrays cost no loop.
    if (!element->hasReferences)
        return;
    size_t size = ClassGetValueSize(element);
    for (size_t i = 0; i < length; ++i)
        PushAt(walk, ArrayElementAddress(array, i, size), element->referenceOffsets, kObjectHeaderSize);
}

void Drain(LiveObjectWalk* walk)
{
    while (!walk->stack.empty())
    {
        Object* object = walk->stack.back();
        walk->stack.pop_back();
        // Pushing does not check for duplicates, so an object can be on the stack several times;
        // the insert fails for the later ones, which is also what ends cycles.
        if (!walk->visited.insert(object).second)
            continue;
        if (walk->filter == nullptr || ClassIsSubclassOf(object->m_Class, walk->filter, false))
        {
            walk->batch.push_back(object);
            // With maxObjects 3 and seven matches, two batches of three go out here and the
            // seventh object waits for the end of the walk.
            if (static_cast<int32_t>(walk->batch.size()) >= walk->maxObjects)
                Flush(walk);
        }
        // Objects the filter rejects are expanded too, since a match may be reachable only through
        // them.
        PushChildren(walk, object);
    }
}

void AddStatics(Class* klass, void* user)
{
    LiveObjectWalk* walk = static_cast<LiveObjectWalk*>(user);
    // Instances share their definition's static storage; walk it once.
    if (klass->isInflated)
        return;
    for (const Field& field : klass->fields)
    {
        if (!field.IsStatic() || field.staticAddress == nullptr)
            continue;
        const Type* type = field.type;
        // A type without a class is still a reference when it is an array of an open generic
        // parameter.
        bool reference = type->klass != nullptr ? !type->klass->isValueType : type->kind == kTypeSZArray;
        if (reference)
        {
            if (Object* child = *static_cast<Object* const*>(field.staticAddress))
                walk->stack.push_back(child);
        }
        else if (type->klass != nullptr && type->klass->hasReferences)
            PushAt(walk, static_cast<const char*>(field.staticAddress), type->klass->referenceOffsets, kObjectHeaderSize);
    }
}
}

LiveObjectWalk* LiveObjectsBegin(Class* filterClass, int32_t maxObjects, LiveObjectReport report, void* userData,
    LiveObjectWorldCallback onWorldStarted, LiveObjectWorldCallback onWorldStopped)
{
    EnsureMetadata();
    GC_disable();
    LiveObjectWalk* walk = KEMRA_NEW(LiveObjectWalk, kMemMono)();
    walk->filter = filterClass;
    walk->maxObjects = maxObjects < 1 ? 1 : maxObjects;
    walk->report = report;
    walk->userData = userData;
    walk->onWorldStarted = onWorldStarted;
    if (onWorldStopped != nullptr)
        onWorldStopped();
    return walk;
}

void LiveObjectsAdd(Object* root, LiveObjectWalk* walk)
{
    if (walk == nullptr || root == nullptr)
        return;
    walk->stack.push_back(root);
    Drain(walk);
}

void LiveObjectsFromStatics(LiveObjectWalk* walk)
{
    if (walk == nullptr)
        return;
    ForEachClass(AddStatics, walk);
    Drain(walk);
}

void LiveObjectsEnd(LiveObjectWalk* walk)
{
    if (walk == nullptr)
        return;
    Flush(walk);
    // Copied out because the walk is freed before the callback runs, by which time collection is
    // enabled again.
    LiveObjectWorldCallback started = walk->onWorldStarted;
    KEMRA_DELETE(walk, kMemMono);
    GC_enable();
    if (started != nullptr)
        started();
}
}
