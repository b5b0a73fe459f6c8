#pragma once

#include "Game/Gameplay/PrefabCache.h"
#include "Game/ScriptCalls.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/DestroyObject.h"

namespace gameplay
{
// Destroys the game objects of every pool a test registered (the run makes
// missing pools on objects of their own) and forgets the process's cache, so
// the next test starts without pools.
inline void DestroyPools()
{
    PrefabCache* cache = PrefabCache::instance;
    PrefabCache::instance = nullptr;
    if (cache == nullptr)
        return;
    for (int32_t i = 0; i < cache->loaders->_count; ++i)
    {
        auto* loader = static_cast<PrefabLoader*>(covane::ArrayGetObject(cache->loaders->_values, static_cast<size_t>(i)));
        if (!Game::IsLive(loader))
            continue;
        if (auto* native = static_cast<::Object*>(ScriptingObjectGetCachedPtr(loader->get_gameObject())))
            DestroyObjectImmediate(native, false);
    }
}
}
