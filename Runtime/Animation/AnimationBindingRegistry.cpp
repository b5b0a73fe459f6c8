/*
 * Holds the one global registry of custom animation bindings and caches a property table per
 * class. Runtime initialisation creates it and clean-up destroys it; in between, a global
 * notification empties the script tables while the native ones stay until destruction. The hash
 * functions at the end make the attribute keys by which a table is searched.
 */
#include "Runtime/Animation/AnimationBindingRegistry.h"

#include <cstring>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"

namespace
{
AnimationBindingRegistry* s_Registry = nullptr;

void DropScriptTables()
{
    if (s_Registry != nullptr)
        s_Registry->ClearScriptTables();
}

void CreateRegistry(void*)
{
    // A second call would leak the first registry and register the notification twice.
    if (s_Registry != nullptr)
        return;
    s_Registry = KEMRA_NEW(AnimationBindingRegistry, kMemAnimation)();
    // Script classes can be reloaded: their tables go with them.
    GlobalCallbacks::Get().audioAndAnimationNotify.Register(DropScriptTables);
}

void DestroyRegistry(void*)
{
    if (s_Registry == nullptr)
        return;
    GlobalCallbacks::Get().audioAndAnimationNotify.Unregister(DropScriptTables);
    KEMRA_DELETE(s_Registry, kMemAnimation);
    s_Registry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryRecord(CreateRegistry, DestroyRegistry, 0);
}

// Lower-bound search, so the entries must be in ascending hash order. For hashes 10, 20, 30 and a
// wanted 20, the bounds go from 0..3 to 0..1 to 1..1, and entry 1 matches.
const PropertyBindingEntry* PropertyBindingTable::Find(uint32_t attributeHash) const
{
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (entries[middle].attributeHash < attributeHash)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && entries[low].attributeHash == attributeHash ? &entries[low] : nullptr;
}

AnimationBindingRegistry::AnimationBindingRegistry() : isActiveHash(BindingHash("m_IsActive"))
{
    bindings.resize_initialized(kSlotCount, nullptr);
    nativeTables.resize_initialized(kClassIDCount, nullptr);
}

AnimationBindingRegistry::~AnimationBindingRegistry()
{
    for (PropertyBindingTable* table : nativeTables)
        FreePropertyBindingTable(table);
    ClearScriptTables();
}

PropertyBindingTable** AnimationBindingRegistry::NativeTableSlot(uint32_t classID)
{
    return classID < kClassIDCount ? &nativeTables[classID] : nullptr;
}

void AnimationBindingRegistry::ClearScriptTables()
{
    for (PropertyBindingTable* table : scriptTables)
        FreePropertyBindingTable(table);
    scriptTables.clear();
}

AnimationBindingRegistry* GetAnimationBindingRegistry()
{
    return s_Registry;
}

void RegisterAnimationBinding(AnimationBindingRegistry& registry, int classID, int slot, IAnimationBinding* binding)
{
    // An out-of-range slot is dropped silently before either array is touched.
    if (slot < 0 || (uint32_t)slot >= AnimationBindingRegistry::kSlotCount)
        return;
    registry.classMap.push_back({classID, slot});
    registry.bindings[slot] = binding;
}

PropertyBindingTable* AllocatePropertyBindingTable(uint32_t count)
{
    // The struct already contains one entry, so three entries need room for two more; zero entries
    // still get the whole struct.
    const size_t size = sizeof(PropertyBindingTable) + sizeof(PropertyBindingEntry) * (count == 0 ? 0 : count - 1);
    PropertyBindingTable* table = static_cast<PropertyBindingTable*>(KEMRA_MALLOC_ALIGNED(kMemAnimation, size, 16));
    memset(table, 0, size);
    table->count = count;
    return table;
}

void FreePropertyBindingTable(PropertyBindingTable* table)
{
    if (table != nullptr)
        KEMRA_FREE(kMemAnimation, table);
}

// The state is left unfinalised so that pieces can be chained: starting from CRC32::Init, "a" at
// the top and then "b" with '/' finish to the same value as BindingHash("a/b").
uint32_t ContinueBindingHash(uint32_t state, bool atTop, char separator, const char* name)
{
    if (!atTop)
        state = CRC32::Update(state, &separator, 1);
    return CRC32::Update(state, name, strlen(name));
}

uint32_t FinishBindingHash(uint32_t state)
{
    return CRC32::Finalize(state);
}

uint32_t BindingHash(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, strlen(text)));
}
