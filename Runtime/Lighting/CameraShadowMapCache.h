#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/RenderTexturePool.h"

class RenderTexture;

// What a light's shadow pass leaves for the passes that receive it: the map
// and the values its lighting passes sample it with.
struct CachedShadowMap
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];
    int cascadeCount = 1;
    // The map is a screen-space shadow texture (a directional light's collected cascades).
    bool screenSpace = false;
};

// The shadow maps a camera rendered this frame, by light instance ID, so a
// light seen by the camera twice (a second pass, a stereo eye) renders its
// map once. The cache returns its maps to the temporary pool when the
// camera's render ends.
// Thread safety: main thread only.
struct CameraShadowMapCache
{
    struct Entry
    {
        int32_t lightInstanceID;
        CachedShadowMap value;
    };

    CameraShadowMapCache() : entries(kMemShadow) {}

    static CameraShadowMapCache* Create() { return KEMRA_NEW(CameraShadowMapCache, kMemShadow)(); }
    static void Destroy(CameraShadowMapCache* cache)
    {
        if (cache == nullptr)
            return;
        cache->ReleaseAll();
        KEMRA_DELETE(cache, kMemShadow);
    }
    // Returns each map to the temporary pool, in key order, and forgets them.
    // An empty cache leaves the pool alone: a camera returns its maps in its
    // main-thread clean-up, and its memory (this cache with it) is freed
    // later on the batch-delete thread, which the engine's clean-up does not
    // wait for before it destroys the pool.
    void ReleaseAll()
    {
        if (!entries.empty())
        {
            TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
            for (Entry& entry : entries)
                if (entry.value.shadowMap != nullptr && pool != nullptr)
                    pool->Release(entry.value.shadowMap);
        }
        entries.clear_dealloc();
    }
    // The value stored for the light, or null.
    const CachedShadowMap* Find(int32_t lightInstanceID) const
    {
        const size_t at = LowerBound(lightInstanceID);
        return at < entries.size() && entries[at].lightInstanceID == lightInstanceID ? &entries[at].value : nullptr;
    }
    // Inserts in key order; a light already stored keeps its first value
    // (and the caller keeps the map it offered). Answers whether it was kept.
    bool Store(int32_t lightInstanceID, const CachedShadowMap& value)
    {
        const size_t at = LowerBound(lightInstanceID);
        if (at < entries.size() && entries[at].lightInstanceID == lightInstanceID)
            return false;
        entries.push_back(Entry{lightInstanceID, value});
        for (size_t i = entries.size() - 1; i > at; --i)
            entries[i] = entries[i - 1];
        entries[at] = Entry{lightInstanceID, value};
        return true;
    }

    dynamic_array<Entry> entries;

private:
    size_t LowerBound(int32_t lightInstanceID) const
    {
        size_t low = 0, high = entries.size();
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            if (entries[middle].lightInstanceID < lightInstanceID)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
};
