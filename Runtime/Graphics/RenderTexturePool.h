#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class RenderTexture;

// Short-lived render textures handed out by full description (size, formats,
// dimension, sRGB, anti-aliasing, depth option), taken back, and handed out
// again to the next matching request; released textures keep their surfaces
// and contents. A texture nobody asked for during more collections than the
// maximum age is destroyed. The pool owns every texture it made, handed out
// or free. Get and Release allocate nothing in the steady state: free entries
// are blocks of a shared fixed-size pool and the in-use set keeps its capacity.
// Thread safety: main thread only.
class TemporaryRenderTexturePool
{
public:
    // Request flags.
    enum
    {
        kCubeMap = 1,
        kContentsNotNeeded = 2,
        kDepthSurfaceOption = 4,
    };

    // Makes the global pool (once).
    static void Create();
    // Frees the entries, the set and the pool, not the textures (ReleaseAll comes first).
    static void Destroy();
    static TemporaryRenderTexturePool* Get();

    // Null, without a message, for an invalid request: anti-aliasing other
    // than 1, 2, 4 or 8, a cube map not square and a power of two, or a
    // camera-relative size (0 or less; -n is 1/n of the camera) without a
    // current camera. A texture whose surfaces failed is still handed out.
    RenderTexture* GetTexture(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite,
        int antiAliasing);
    // Null does nothing; a texture not handed out (or released twice) logs
    // "Attempting to release RenderTexture that were not gotten as a temp buffer".
    void Release(RenderTexture* texture);
    // Advances the pool frame, then destroys the free textures released more
    // than `maximumAge` collections ago.
    void GarbageCollect(int maximumAge);
    // Destroys every texture of the pool, handed out or free.
    void ReleaseAll();

    size_t GetFreeCount() const { return m_FreeCount; }
    size_t GetInUseCount() const { return m_InUse.size(); }
    int32_t GetFrame() const { return m_Frame; }
    int32_t GetCreatedCount() const { return m_CreatedCount; }

    // One free texture: 24 bytes here (two links, the release frame, the instance ID).
    struct Entry
    {
        Entry* prev;
        Entry* next;
        int32_t releaseFrame;
        int32_t instanceID;
    };

    // Made and freed through Create and Destroy only.
    TemporaryRenderTexturePool();
    ~TemporaryRenderTexturePool();

private:

    RenderTexture* FindFree(int width, int height, int depthFormat, int colorFormat, int dimension, bool sRGB,
        int antiAliasing, bool depthOption);
    RenderTexture* CreateTexture(int width, int height, int depthFormat, int colorFormat, uint32_t flags, bool sRGB,
        int antiAliasing);
    void Unlink(Entry* entry);
    void AppendFree(int32_t instanceID);
    bool RemoveInUse(int32_t instanceID);
    void AddInUse(int32_t instanceID);

    // The free list is circular with this pool's own links as its sentinel.
    Entry m_Sentinel;
    size_t m_FreeCount = 0;
    // Sorted instance IDs of the textures handed out.
    dynamic_array<int32_t> m_InUse;
    int32_t m_CreatedCount = 0;
    int32_t m_Frame = 0;
};

inline TemporaryRenderTexturePool* GetTemporaryRenderTexturePool()
{
    return TemporaryRenderTexturePool::Get();
}
