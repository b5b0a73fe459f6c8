/*
 * Keeps responses in one process-wide map keyed by the exact URL string, behind a single mutex
 * that each method but Shared takes. Storing trims the map back to the memory limit, and a lookup
 * hands out a copy, so callers never hold a pointer into the map.
 */
#include "Platform/Foundation/NSURLCache.h"

NSURLCache& NSURLCache::Shared()
{
    // Never destroyed: loads may still finish while the process exits.
    static NSURLCache* s_Shared = new NSURLCache();
    return *s_Shared;
}

void NSURLCache::StoreCachedResponse(const std::string& url, const NSCachedURLResponse& response)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_MemoryCapacity != 0 && response.data.size() > m_MemoryCapacity)
        return;
    m_Entries[url] = response;
    if (m_MemoryCapacity == 0)
        return;
    // Only bodies count towards the limit; URLs and headers are left out. The sum is taken afresh
    // because no running total is kept.
    size_t total = 0;
    for (const auto& entry : m_Entries)
        total += entry.second.data.size();
    // The entry just stored is skipped; it fits alone thanks to the size check above, so the loop
    // ends within the limit. With a limit of 100 and bodies a=40 and b=50, storing c=30 makes 120;
    // dropping a leaves 80, and b stays.
    for (auto entry = m_Entries.begin(); total > m_MemoryCapacity && entry != m_Entries.end();)
    {
        if (entry->first == url)
        {
            ++entry;
            continue;
        }
        total -= entry->second.data.size();
        entry = m_Entries.erase(entry);
    }
}

void NSURLCache::SetCapacities(size_t memoryCapacity, size_t diskCapacity, const std::string& diskPath)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // A lower limit evicts nothing here; the next response stored trims the map.
    m_MemoryCapacity = memoryCapacity;
    m_DiskCapacity = diskCapacity;
    m_DiskPath = diskPath;
}

size_t NSURLCache::GetMemoryCapacity() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_MemoryCapacity;
}

size_t NSURLCache::GetDiskCapacity() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DiskCapacity;
}

std::string NSURLCache::GetDiskPath() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DiskPath;
}

std::shared_ptr<NSCachedURLResponse> NSURLCache::CachedResponseForURL(const std::string& url) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto found = m_Entries.find(url);
    return found != m_Entries.end() ? std::make_shared<NSCachedURLResponse>(found->second) : nullptr;
}

void NSURLCache::RemoveAllCachedResponses()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Entries.clear();
}

size_t NSURLCache::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Entries.size();
}
