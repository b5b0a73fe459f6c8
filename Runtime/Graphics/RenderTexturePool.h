#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/GraphicsClasses.h"

// Temporary render textures handed out by size and format and taken back for
// reuse. This host draws nothing, so the pool makes no textures yet: Get
// answers null and the pool stays empty; the bookkeeping of frames and
// releases is real so that callers see the pool's life cycle.
// Thread safety: main thread only.
class TemporaryRenderTexturePool
{
public:
    static void Create();
    static void Destroy();
    // Null before Create and after Destroy.
    static TemporaryRenderTexturePool* Get();

    RenderTexture* GetTexture(int width, int height, int depthFormat, int colorFormat, int flags, int readWrite,
        int antiAliasing);
    // A texture this pool did not hand out logs "Attempting to release
    // RenderTexture that were not gotten as a temp buffer".
    void Release(RenderTexture* texture);
    // Advances the pool's frame; textures unused for `frames` frames go.
    void GarbageCollect(int frames);
    // Destroys every pooled texture.
    void ReleaseAll();

    size_t GetPooledCount() const { return m_Entries.size(); }
    uint32_t GetFrame() const { return m_Frame; }

private:
    struct Entry
    {
        RenderTexture* texture;
        uint32_t lastUsedFrame;
        bool inUse;
    };
    std::vector<Entry> m_Entries;
    uint32_t m_Frame = 0;
};

inline TemporaryRenderTexturePool* GetTemporaryRenderTexturePool()
{
    return TemporaryRenderTexturePool::Get();
}
