#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/Core/Hash128.h"

// A set of hashes kept as a list: appends are cheap and mark it unsorted;
// before any read it is sorted (by the first 64-bit half, then the second,
// each unsigned) and duplicates go. Its content hash chains SpookyHash V2
// 128-bit over the elements in order from zero (the zero hash when empty),
// so two lists compare by one hash.
// Thread safety: one thread at a time.
class SortedHashList
{
public:
    void Add(const Hash128& hash);
    // The last element takes the removed one's place; the list turns unsorted.
    void Remove(const Hash128& hash);
    void Clear();
    const std::vector<Hash128>& Get() const;
    size_t Size() const { return Get().size(); }
    bool Contains(const Hash128& hash) const;
    const Hash128& GetContentHash() const;
    bool operator==(const SortedHashList& other) const { return GetContentHash() == other.GetContentHash(); }
    bool operator!=(const SortedHashList& other) const { return !(*this == other); }

private:
    mutable std::vector<Hash128> m_Hashes;
    mutable bool m_Unsorted = false;
    mutable Hash128 m_ContentHash;
    mutable bool m_HashStale = false;
};

// The order of sorted lists.
bool HashLess(const Hash128& a, const Hash128& b);
// SpookyHash V2 128-bit of `bytes` seeded with `seed` (both halves).
Hash128 ChainHash(const Hash128& seed, const void* bytes, size_t length);
template<class T>
Hash128 ChainValue(const Hash128& seed, const T& value)
{
    return ChainHash(seed, &value, sizeof(T));
}
