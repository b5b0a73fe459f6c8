/*
 * Gives native code numbered grips on managed objects through one process-wide table of slots.
 * Making a handle takes a number from the free list or, when that is empty, the next unused one,
 * growing the table if it is full. Reading checks the number and the slot's kind before it
 * answers, and freeing clears the slot and puts its number back for reuse. A strong slot holds the
 * object's address where the collector sees it, while a weak slot leads through a small cell that
 * the collector clears. The table's mutex is held wherever slots, kinds or counters are touched.
 */
#include "Platform/ScriptRuntime/GCHandle.h"

#define GC_THREADS
#include <gc.h>

#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"

namespace covane
{
namespace
{
// Entry 0 stays unused so that 0 means no handle.
constexpr uint32_t kInitialCapacity = 256;
constexpr uint32_t kMaxCapacity = 1u << 30;

enum EntryKind : uint8_t
{
    // Must stay zero: the memset of a new kinds array in Grow is what marks its slots free.
    kEntryFree = 0,
    kEntryStrong = 1,
    kEntryWeak = 2,
};

struct HandleTable
{
    Mutex mutex;
    // Uncollectable, so scanned: strong entries hold the object itself; weak
    // entries hold a pointer to an uncollectable atomic cell with the hidden
    // object, registered as a disappearing link (the cell never moves when
    // the table grows).
    void** entries = nullptr;
    uint8_t* kinds = nullptr;     // engine memory, not scanned
    // Numbers of freed slots, used as a stack. It has room for the full capacity, and GCHandleFree
    // pushes a number only while its slot is in use, so it cannot overflow.
    uint32_t* freeList = nullptr; // engine memory
    uint32_t freeCount = 0;
    uint32_t capacity = 0;
    // The next number never handed out yet; live == used - 1 - freeCount. After three handles made
    // and one freed, used is 4, freeCount 1 and live 2.
    uint32_t used = 1;
    uint32_t live = 0;
};

HandleTable& Table()
{
    static HandleTable* table = KEMRA_NEW(HandleTable, kMemMono)();
    return *table;
}

// Call with table.mutex held. The first block of 256 slots serves 255 handles; the next request
// finds used at 256 and doubles it to 512. A false return leaves the table as it was, so existing
// handles keep working.
bool Grow(HandleTable& table)
{
    uint32_t capacity = table.capacity == 0 ? kInitialCapacity : table.capacity * 2;
    if (capacity > kMaxCapacity)
    {
        LogError("Script handle table is full; no handle made");
        return false;
    }
    void** entries = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(capacity * sizeof(void*)));
    if (entries == nullptr)
    {
        LogError("Script handle table could not grow; no handle made");
        return false;
    }
    std::memset(entries, 0, capacity * sizeof(void*));
    uint8_t* kinds = static_cast<uint8_t*>(KEMRA_MALLOC(kMemMono, capacity));
    uint32_t* freeList = static_cast<uint32_t*>(KEMRA_MALLOC(kMemMono, capacity * sizeof(uint32_t)));
    std::memset(kinds, 0, capacity);
    if (table.entries != nullptr)
    {
        // Both tables are scanned while the copy runs, so no entry is ever unseen.
        std::memcpy(entries, table.entries, table.capacity * sizeof(void*));
        std::memcpy(kinds, table.kinds, table.capacity);
        std::memcpy(freeList, table.freeList, table.freeCount * sizeof(uint32_t));
        void** old = table.entries;
        table.entries = entries;
        GC_FREE(old);
        KEMRA_FREE(kMemMono, table.kinds);
        KEMRA_FREE(kMemMono, table.freeList);
    }
    table.entries = entries;
    table.kinds = kinds;
    table.freeList = freeList;
    table.capacity = capacity;
    return true;
}

GCHandle NewEntry(Object* object, EntryKind kind)
{
    if (object == nullptr)
        return kNoGCHandle;
    HandleTable& table = Table();
    void* stored = object;
    if (kind == kEntryWeak)
    {
        GC_hidden_pointer* cell = static_cast<GC_hidden_pointer*>(GC_MALLOC_ATOMIC_UNCOLLECTABLE(sizeof(GC_hidden_pointer)));
        if (cell == nullptr)
            return kNoGCHandle;
        *cell = GC_HIDE_POINTER(object);
        // The cell is unscanned memory and the address in it is hidden, so it does not keep the
        // object alive. The collector zeroes the cell through this link once the object is
        // unreachable.
        GC_general_register_disappearing_link(reinterpret_cast<void**>(cell), object);
        stored = cell;
    }
    MutexAutoLock lock(table.mutex);
    uint32_t index;
    if (table.freeCount > 0)
        index = table.freeList[--table.freeCount];
    else
    {
        if (table.used >= table.capacity && !Grow(table))
        {
            if (kind == kEntryWeak)
            {
                GC_unregister_disappearing_link(static_cast<void**>(stored));
                GC_FREE(stored);
            }
            return kNoGCHandle;
        }
        index = table.used++;
    }
    table.entries[index] = stored;
    table.kinds[index] = kind;
    ++table.live;
    return index;
}

void* RevealCell(void* cell)
{
    GC_hidden_pointer hidden = *static_cast<GC_hidden_pointer*>(cell);
    return hidden == 0 ? nullptr : GC_REVEAL_POINTER(hidden);
}
}

GCHandle GCHandleNew(Object* object)
{
    return NewEntry(object, kEntryStrong);
}

GCHandle GCHandleNewWeak(Object* object)
{
    return NewEntry(object, kEntryWeak);
}

Object* GCHandleGetTarget(GCHandle handle)
{
    HandleTable& table = Table();
    MutexAutoLock lock(table.mutex);
    // This test must come before kinds is read: until the first handle is made, used is 1 and
    // kinds is null.
    if (handle == kNoGCHandle || handle >= table.used)
        return nullptr;
    switch (table.kinds[handle])
    {
        case kEntryStrong:
            return static_cast<Object*>(table.entries[handle]);
        case kEntryWeak:
            // Under the collector's lock, so the object cannot be reclaimed between reading and revealing.
            return static_cast<Object*>(GC_call_with_alloc_lock(RevealCell, table.entries[handle]));
        default:
            return nullptr;
    }
}

void GCHandleFree(GCHandle handle)
{
    HandleTable& table = Table();
    void* weakCell = nullptr;
    {
        MutexAutoLock lock(table.mutex);
        if (handle == kNoGCHandle || handle >= table.used || table.kinds[handle] == kEntryFree)
            return;
        if (table.kinds[handle] == kEntryWeak)
            weakCell = table.entries[handle];
        table.entries[handle] = nullptr;
        table.kinds[handle] = kEntryFree;
        table.freeList[table.freeCount++] = handle;
        --table.live;
    }
    // The slot was cleared under the mutex, so no other caller can reach the cell now. The link
    // goes before the memory, otherwise the collector could later write its zero into a freed
    // cell.
    if (weakCell != nullptr)
    {
        GC_unregister_disappearing_link(static_cast<void**>(weakCell));
        GC_FREE(weakCell);
    }
}

uint32_t GCHandleCount()
{
    HandleTable& table = Table();
    MutexAutoLock lock(table.mutex);
    return table.live;
}
}
