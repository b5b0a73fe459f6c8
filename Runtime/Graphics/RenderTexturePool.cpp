#include "Runtime/Graphics/RenderTexturePool.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/GraphicsClasses.h"

namespace
{
TemporaryRenderTexturePool* s_Pool = nullptr;
}

void TemporaryRenderTexturePool::Create()
{
    if (s_Pool == nullptr)
        s_Pool = KEMRA_NEW(TemporaryRenderTexturePool, kMemRenderer)();
}

void TemporaryRenderTexturePool::Destroy()
{
    if (s_Pool == nullptr)
        return;
    s_Pool->ReleaseAll();
    KEMRA_DELETE(s_Pool, kMemRenderer);
    s_Pool = nullptr;
}

TemporaryRenderTexturePool* TemporaryRenderTexturePool::Get()
{
    return s_Pool;
}

RenderTexture* TemporaryRenderTexturePool::GetTexture(int width, int height, int depthFormat, int colorFormat,
    int flags, int readWrite, int antiAliasing)
{
    (void)width, (void)height, (void)depthFormat, (void)colorFormat, (void)flags, (void)readWrite, (void)antiAliasing;
    return nullptr;
}

void TemporaryRenderTexturePool::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    for (Entry& entry : m_Entries)
    {
        if (entry.texture == texture)
        {
            entry.inUse = false;
            entry.lastUsedFrame = m_Frame;
            return;
        }
    }
    LogError("Attempting to release RenderTexture that were not gotten as a temp buffer");
}

void TemporaryRenderTexturePool::GarbageCollect(int frames)
{
    ++m_Frame;
    for (size_t i = m_Entries.size(); i-- > 0;)
    {
        const Entry& entry = m_Entries[i];
        if (!entry.inUse && m_Frame - entry.lastUsedFrame > (uint32_t)frames)
        {
            DeleteObject(entry.texture);
            m_Entries.erase(m_Entries.begin() + (ptrdiff_t)i);
        }
    }
}

void TemporaryRenderTexturePool::ReleaseAll()
{
    for (const Entry& entry : m_Entries)
        DeleteObject(entry.texture);
    m_Entries.clear();
}
