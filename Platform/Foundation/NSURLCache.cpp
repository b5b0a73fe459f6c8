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
    m_Entries[url] = response;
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
