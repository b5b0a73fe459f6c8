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

private:
    struct Slot
    {
        uint32_t hash;
        uint32_t first;  // into m_Candidates
        uint32_t count;  // 0: an empty slot
    };
    template<class T>
    using Vector = std::vector<T, stl_allocator<T, kMemMono>>;

    uint32_t FindSlot(const char* name, uint32_t hash) const;

    Vector<Slot> m_Slots;  // a power of two, at most half full
    Vector<const Method*> m_Candidates;
};
}
