#pragma once

#include <cstdint>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"

class RenderTexture;

// The shadow maps a camera rendered this frame, by light, so a light seen by
// the camera twice (a second pass, a stereo eye) renders its map once. The
// cache returns its maps to the temporary pool when the camera's render ends.
// Shadows are not rendered yet, so nothing is ever stored; the cache is whole
// in the calls the camera makes.
// Thread safety: main thread only.
struct CameraShadowMapCache
{
    struct Entry
    {
        int32_t lightInstanceID;
        RenderTexture* shadowMap;
    };

    CameraShadowMapCache() : entries(kMemShadow) {}

    static CameraShadowMapCache* Create() { return KEMRA_NEW(CameraShadowMapCache, kMemShadow)(); }
    static void Destroy(CameraShadowMapCache* cache)
    {
        if (cache != nullptr)
            KEMRA_DELETE(cache, kMemShadow);
    }
    // Forgets every map; the temporary pool takes them back once shadows render.
    void ReleaseAll() { entries.clear_dealloc(); }
    // The map stored for the light, or null.
    RenderTexture* Find(int32_t lightInstanceID) const
    {
        for (const Entry& entry : entries)
            if (entry.lightInstanceID == lightInstanceID)
                return entry.shadowMap;
        return nullptr;
    }
    void Store(RenderTexture* shadowMap, int32_t lightInstanceID) { entries.push_back(Entry{lightInstanceID, shadowMap}); }

    dynamic_array<Entry> entries;
};
