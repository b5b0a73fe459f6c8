#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Finds the slab, of a set of slabs of `kSlabBytes` each, that holds an
// address, without reading anything at that address: a pointer handed to an
// allocator may be foreign, freed or interior, and only the slabs' own memory
// may be read. The slabs come from the system heap at any 16-byte address, so
// the index is keyed by 64 KiB granule: a slab (at most one granule long) is
// entered under each granule it touches, and a look-up checks the few slabs
// entered under the address's granule. Open addressing with linear probing,
// at most half full; the table comes from `LLAlloctor`.
// Thread safety: none; the owning pool's lock covers it.
template<class LLAlloctor, size_t kSlabBytes>
class SlabIndex
{
public:
    static constexpr unsigned kGranuleShift = 16;
    static_assert(kSlabBytes <= (size_t(1) << kGranuleShift), "a slab touches at most two granules");

    constexpr SlabIndex() = default;
    ~SlabIndex() { FreeTable(); }
    SlabIndex(const SlabIndex&) = delete;
    SlabIndex& operator=(const SlabIndex&) = delete;

    // The slab holding `address`, or null.
    [[gnu::always_inline]] void* Find(const void* address) const
    {
        const uintptr_t value = reinterpret_cast<uintptr_t>(address);
        const uintptr_t granule = value >> kGranuleShift;
        for (size_t i = Home(granule);; i = (i + 1) & m_Mask)
        {
            const Entry& entry = m_Table[i];
            if (entry.granule == granule && value - entry.slab < kSlabBytes)
                return reinterpret_cast<void*>(entry.slab);
            if (entry.granule == 0)
                return nullptr;
        }
    }
    // False, with the index unchanged, when the table cannot grow.
    bool Insert(const void* slab)
    {
        if ((m_Count + 2) * 2 > Capacity() && !Grow())
            return false;
        const uintptr_t start = reinterpret_cast<uintptr_t>(slab);
        Place(start >> kGranuleShift, start);
        if (LastGranule(start) != (start >> kGranuleShift))
            Place(LastGranule(start), start);
        return true;
    }
    // `slab` must have been inserted.
    void Erase(const void* slab)
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(slab);
        Remove(start >> kGranuleShift, start);
        if (LastGranule(start) != (start >> kGranuleShift))
            Remove(LastGranule(start), start);
    }
    // Entries held (tests): one or two per slab.
    size_t EntryCount() const { return m_Count; }

private:
    // Granule 0 holds no heap address, so it marks an empty entry.
    struct Entry
    {
        uintptr_t granule;
        uintptr_t slab;
    };
    static uintptr_t LastGranule(uintptr_t start) { return (start + kSlabBytes - 1) >> kGranuleShift; }
    size_t Capacity() const { return m_Table == &kEmpty ? 0 : m_Mask + 1; }
    size_t Home(uintptr_t granule) const { return (size_t)((granule * 0x9E3779B97F4A7C15ull) >> 32) & m_Mask; }

    void Place(uintptr_t granule, uintptr_t start)
    {
        Entry* table = const_cast<Entry*>(m_Table);
        size_t i = Home(granule);
        while (table[i].granule != 0)
            i = (i + 1) & m_Mask;
        table[i] = {granule, start};
        m_Count += 1;
    }
    // Deletion by backward shift: every entry after the hole that may move
    // into it (its home is not between the hole and itself) does, so that
    // probes never meet a gap before their key.
    void Remove(uintptr_t granule, uintptr_t start)
    {
        Entry* table = const_cast<Entry*>(m_Table);
        size_t hole = Home(granule);
        while (table[hole].granule != granule || table[hole].slab != start)
            hole = (hole + 1) & m_Mask;
        for (size_t next = (hole + 1) & m_Mask; table[next].granule != 0; next = (next + 1) & m_Mask)
        {
            const size_t home = Home(table[next].granule);
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!stays)
            {
                table[hole] = table[next];
                hole = next;
            }
        }
        table[hole] = {0, 0};
        m_Count -= 1;
    }
    bool Grow()
    {
        const size_t oldCapacity = Capacity();
        const size_t capacity = oldCapacity == 0 ? 16 : oldCapacity * 2;
        Entry* table = static_cast<Entry*>(LLAlloctor::Malloc(capacity * sizeof(Entry)));
        if (table == nullptr)
            return false;
        memset(table, 0, capacity * sizeof(Entry));
        const Entry* old = m_Table;
        m_Table = table;
        m_Mask = capacity - 1;
        m_Count = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
        {
            if (old[i].granule != 0)
                Place(old[i].granule, old[i].slab);
        }
        if (oldCapacity != 0)
            LLAlloctor::Free(const_cast<Entry*>(old));
        return true;
    }
    void FreeTable()
    {
        if (m_Table != &kEmpty)
            LLAlloctor::Free(const_cast<Entry*>(m_Table));
        m_Table = &kEmpty;
        m_Mask = 0;
        m_Count = 0;
    }

    // Before the first slab the table is this one empty entry, so that a
    // look-up needs no test of its own.
    static constexpr Entry kEmpty = {0, 0};
    const Entry* m_Table = &kEmpty;
    size_t m_Mask = 0;
    size_t m_Count = 0;
};
