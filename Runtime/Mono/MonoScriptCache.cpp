#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/MemoryManager.h"

MonoScriptCache* CreateMonoScriptCache(int32_t key)
{
    return KEMRA_NEW(MonoScriptCache, kMemScriptManager)(key);
}

void MonoScriptCache::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~MonoScriptCache();
        KEMRA_FREE(kMemScriptManager, this);
    }
}
