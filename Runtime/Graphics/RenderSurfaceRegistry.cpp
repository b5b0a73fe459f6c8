/*
 * Maps surface handles, keyed by address, to the render textures that made them. Registering
 * creates the table on demand, while looking up and unregistering do nothing useful before it
 * exists and simply return. The table stores bare texture pointers and owns nothing, so a texture
 * has to unregister its surfaces before they are destroyed.
 */
#include "Runtime/Graphics/RenderSurfaceRegistry.h"

#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/MemoryManager.h"

namespace
{
// Keys are the handles' addresses: pointer-sized on every host.
typedef google::dense_hash_map<uintptr_t, RenderTexture*> SurfaceToTextureMap;
SurfaceToTextureMap* s_Registry = nullptr;

// dense_hash_map marks free and erased buckets with two key values that no real entry may use; the
// two highest addresses serve here.
constexpr uintptr_t kEmptyKey = ~uintptr_t(0);
constexpr uintptr_t kDeletedKey = ~uintptr_t(0) - 1;

bool IsReservedKey(uintptr_t key)
{
    return key == kEmptyKey || key == kDeletedKey;
}
} // namespace

void CreateRenderSurfaceRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KEMRA_NEW(SurfaceToTextureMap, kMemTexture)();
    // The empty key must be set before the first insertion or look-up, and the deleted key before
    // the first erase.
    s_Registry->set_empty_key(kEmptyKey);
    s_Registry->set_deleted_key(kDeletedKey);
}

bool RenderSurfaceRegistryExists()
{
    return s_Registry != nullptr;
}

void RegisterRenderSurface(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    if (surface == nullptr || IsReservedKey(key))
        return;
    CreateRenderSurfaceRegistry();
    (*s_Registry)[key] = texture;
}

void UnregisterRenderSurface(RenderSurfaceHandle surface)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    if (s_Registry == nullptr || surface == nullptr || IsReservedKey(key))
        return;
    s_Registry->erase(key);
}

RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(surface);
    // Reserved keys are turned away before find, since the table does not accept its own marks as
    // search keys.
    if (s_Registry == nullptr || surface == nullptr || IsReservedKey(key))
        return nullptr;
    SurfaceToTextureMap::const_iterator found = s_Registry->find(key);
    return found != s_Registry->end() ? found->second : nullptr;
}

size_t GetRenderSurfaceRegistrySize()
{
    return s_Registry != nullptr ? s_Registry->size() : 0;
}
