#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Foundation/NSURLRequest.h"

// The shared URL cache: keeps in memory what the loading offers it, by URL.
// On this host loads never read from it; it holds what was cached and
// empties on RemoveAllCachedResponses.
// Thread safety: any thread; m_Lock guards the entries.
class NSURLCache
{
public:
    static NSURLCache& Shared();

    void StoreCachedResponse(const std::string& url, const NSCachedURLResponse& response);
    // A copy of the entry for `url`, or null.
    std::shared_ptr<NSCachedURLResponse> CachedResponseForURL(const std::string& url) const;
    void RemoveAllCachedResponses();
    size_t GetCount() const;

    // The limits the application installs. An answer whose body is larger
    // than the memory capacity is not kept; others push out older entries
    // (in URL order) until the bodies fit. 0 is no limit. The disk capacity
    // and path are kept only: this host caches in memory.
    void SetCapacities(size_t memoryCapacity, size_t diskCapacity, const std::string& diskPath);
    size_t GetMemoryCapacity() const;
    size_t GetDiskCapacity() const;
    std::string GetDiskPath() const;

private:
    mutable std::mutex m_Lock;
    std::map<std::string, NSCachedURLResponse> m_Entries;  // guarded by m_Lock
    size_t m_MemoryCapacity = 0;  // guarded by m_Lock
    size_t m_DiskCapacity = 0;  // guarded by m_Lock
    std::string m_DiskPath;  // guarded by m_Lock
};
