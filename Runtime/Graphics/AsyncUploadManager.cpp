#include "Runtime/Graphics/AsyncUploadManager.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/Object.h"

uint64_t AsyncUploadManager::QueueUpload(int32_t instanceID)
{
    MutexAutoLock lock(m_Mutex);
    const uint64_t fence = ++m_LastQueued;
    m_Pending[instanceID] = fence;
    return fence;
}

uint64_t AsyncUploadManager::GetUploadFence(const Object& object)
{
    if (!object.IsDerivedFromClassID(Texture2D::kClassID))
        return 0;
    MutexAutoLock lock(m_Mutex);
    std::map<int32_t, uint64_t>::const_iterator found = m_Pending.find(object.GetInstanceID());
    return found != m_Pending.end() ? found->second : 0;
}

bool AsyncUploadManager::IsFencePassed(uint64_t fence)
{
    MutexAutoLock lock(m_Mutex);
    return fence <= m_LastPassed;
}

void AsyncUploadManager::ProcessUploads()
{
    MutexAutoLock lock(m_Mutex);
    m_Pending.clear();
    m_LastPassed = m_LastQueued;
}

AsyncUploadManager& GetAsyncUploadManager()
{
    // Never destroyed: the loading thread may ask for fences during shutdown.
    static AsyncUploadManager* s_Manager = KEMRA_NEW(AsyncUploadManager, kMemManager)();
    return *s_Manager;
}

void ProcessAsyncUploads()
{
    GetAsyncUploadManager().ProcessUploads();
}
