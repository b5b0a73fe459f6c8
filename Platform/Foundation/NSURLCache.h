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

private:
    mutable std::mutex m_Lock;
    std::map<std::string, NSCachedURLResponse> m_Entries;
};
