#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/ScriptingTypes.h"

class IAnimationBinding;

// One entry of a class's animatable properties: where the value lies (from
// the component, or from the script instance's data) and how it is animated.
struct PropertyBindingEntry
{
    uint32_t attributeHash;
    int32_t offset;
    int32_t kind;
    int32_t referencedClassID;
};

// The animatable properties of one native class or one script class, sorted
// by attribute hash (unsigned). Header and entries are one block.
struct PropertyBindingTable
{
    ScriptingClassPtr scriptClass;
    int32_t classID;
    uint32_t count;
    PropertyBindingEntry entries[1];

    const PropertyBindingEntry* Find(uint32_t attributeHash) const;
};

// The custom bindings that modules register per class, and the caches of
// property tables. One global instance from start-up to clean-up.
// Thread safety: registration and table building on the main thread.
struct AnimationBindingRegistry
{
    static constexpr uint32_t kSlotCount = 26;
    static constexpr uint32_t kClassIDCount = 327;

    struct ClassSlot
    {
        int32_t classID;
        int32_t slot;
    };

    AnimationBindingRegistry();
    ~AnimationBindingRegistry();

    // Null for a slot the registry does not have (stored clip data may name any).
    IAnimationBinding* GetBinding(uint32_t slot) const { return slot < kSlotCount ? bindings[slot] : nullptr; }
    // The cache slot of a native class's table; null for an ID past the range.
    PropertyBindingTable** NativeTableSlot(uint32_t classID);
    // Frees every script-class table; they are built again on next use.
    void ClearScriptTables();

    dynamic_array<ClassSlot> classMap;
    dynamic_array<IAnimationBinding*> bindings;
    dynamic_array<PropertyBindingTable*> nativeTables;
    dynamic_array<PropertyBindingTable*> scriptTables;
    uint32_t isActiveHash;
};

// Null before the runtime initialisation and after clean-up.
AnimationBindingRegistry* GetAnimationBindingRegistry();
// Appends (classID, slot) to the class map and stores `binding` in the slot;
// a second registration of a slot replaces its binding. The registering
// module keeps ownership.
void RegisterAnimationBinding(AnimationBindingRegistry& registry, int classID, int slot, IAnimationBinding* binding);

// Allocates a table for `count` entries (label Animation).
PropertyBindingTable* AllocatePropertyBindingTable(uint32_t count);
void FreePropertyBindingTable(PropertyBindingTable* table);

// The running path and attribute hashes: the CRC-32 state continued with the
// separator (unless at the top) and the name. Finish with FinishBindingHash.
uint32_t ContinueBindingHash(uint32_t state, bool atTop, char separator, const char* name);
uint32_t FinishBindingHash(uint32_t state);
// CRC-32 of the whole text.
uint32_t BindingHash(const char* text);
