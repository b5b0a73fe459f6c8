#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/STLAllocator.h"

namespace covane
{
struct Class;
struct Method;

// Every method a by-name lookup from one class can reach, grouped by name:
// the class's own methods in declaration order, then each base's in turn,
// which is the order a walk up the class chain meets them. A lookup hashes
// the name once and probes one table instead of comparing it with every
// method of every base (a message sent to a game object looks up one name
// on each of its script components).
//
// Built under the metadata mutex once the class and all its bases have
// their members, and read-only afterwards.
class MethodNameIndex
{
public:
    // Replaces the index with the chain's methods as they stand now.
    void Build(const Class* klass);

    // The methods named `name`, in lookup order; `count` is 0 when none.
    const Method* const* Find(const char* name, int32_t& count) const;
    // The same with the name's hash (NameHash) worked out by the caller, who
    // asks many classes for one name. Inline: a message to a game object
    // asks it of every script class there.
    const Method* const* Find(const char* name, uint32_t hash, int32_t& count) const
    {
        count = 0;
        if (m_Slots.empty())
            return nullptr;
        const Slot& slot = m_Slots[FindSlot(name, hash)];
        count = static_cast<int32_t>(slot.count);
        return m_Candidates.data() + slot.first;
    }
    static uint32_t NameHash(const char* name);

private:
    struct Slot
    {
        const char* name;  // the candidates' name, held here so a probe reads one line
        uint32_t hash;
        uint32_t first;  // into m_Candidates
        uint32_t count;  // 0: an empty slot
    };
    template<class T>
    using Vector = std::vector<T, stl_allocator<T, kMemMono>>;

    // The slot of that name, or the empty slot where it would go.
    uint32_t FindSlot(const char* name, uint32_t hash) const
    {
        const uint32_t mask = static_cast<uint32_t>(m_Slots.size()) - 1;
        for (uint32_t i = hash & mask;; i = (i + 1) & mask)
        {
            const Slot& slot = m_Slots[i];
            if (slot.count == 0 || (slot.hash == hash && SameName(slot.name, name)))
                return i;
        }
    }
    // Method names are short: a byte loop beats a library call.
    static bool SameName(const char* a, const char* b)
    {
        while (*a == *b)
        {
            if (*a == '\0')
                return true;
            ++a;
            ++b;
        }
        return false;
    }

    Vector<Slot> m_Slots;  // a power of two, at most half full
    Vector<const Method*> m_Candidates;
};
}
