/*
 * Implements a set of 128-bit hashes that is put in order lazily. Add, Remove and Clear only edit
 * the vector and set flags; Get sorts and removes duplicates when needed, and Contains and
 * GetContentHash go through it. Equal sets therefore give equal content hashes, whatever the order
 * of the additions.
 */
#include "Runtime/GI/SortedHashList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/SpookyHash.h"

namespace
{
void Halves(const Hash128& hash, uint64_t& first, uint64_t& second)
{
    std::memcpy(&first, hash.bytes, 8);
    std::memcpy(&second, hash.bytes + 8, 8);
}
}  // namespace

bool HashLess(const Hash128& a, const Hash128& b)
{
    uint64_t a1, a2, b1, b2;
    Halves(a, a1, a2);
    Halves(b, b1, b2);
    return a1 != b1 ? a1 < b1 : a2 < b2;
}

Hash128 ChainHash(const Hash128& seed, const void* bytes, size_t length)
{
    uint64_t h1, h2;
    Halves(seed, h1, h2);
    // h1 and h2 carry the seed in and the result out.
    SpookyHash::Hash128(bytes, length, &h1, &h2);
    Hash128 result;
    std::memcpy(result.bytes, &h1, 8);
    std::memcpy(result.bytes + 8, &h2, 8);
    return result;
}

void SortedHashList::Add(const Hash128& hash)
{
    m_Hashes.push_back(hash);
    m_Unsorted = true;
    m_HashStale = true;
}

void SortedHashList::Remove(const Hash128& hash)
{
    auto found = std::find(m_Hashes.begin(), m_Hashes.end(), hash);
    if (found == m_Hashes.end())
        return;
    *found = m_Hashes.back();
    m_Hashes.pop_back();
    m_Unsorted = true;
    m_HashStale = true;
}

void SortedHashList::Clear()
{
    m_Hashes.clear();
    // An empty list counts as sorted, but its content hash still has to be made again.
    m_Unsorted = false;
    m_HashStale = true;
}

const std::vector<Hash128>& SortedHashList::Get() const
{
    if (m_Unsorted)
    {
        std::sort(m_Hashes.begin(), m_Hashes.end(), HashLess);
        // std::unique drops only equal neighbours, so the sort has to come first.
        m_Hashes.erase(std::unique(m_Hashes.begin(), m_Hashes.end()), m_Hashes.end());
        m_Unsorted = false;
    }
    return m_Hashes;
}

bool SortedHashList::Contains(const Hash128& hash) const
{
    const std::vector<Hash128>& hashes = Get();
    return std::binary_search(hashes.begin(), hashes.end(), hash, HashLess);
}

const Hash128& SortedHashList::GetContentHash() const
{
    // Get may already have sorted the list and cleared m_Unsorted, so staleness has its own flag.
    if (m_HashStale || m_Unsorted)
    {
        Hash128 running;
        for (const Hash128& hash : Get())
            running = ChainHash(running, hash.bytes, 16);
        m_ContentHash = running;
        m_HashStale = false;
    }
    return m_ContentHash;
}
