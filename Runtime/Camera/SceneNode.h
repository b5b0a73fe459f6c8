#pragma once

#include <atomic>
#include <cstdint>

class BaseRenderer;

// One drawable renderer as culling jobs see it. A node's index in the scene
// is its renderer's scene handle.
// pendingRemoval is set on the main thread while jobs read it: both sides
// go through ReadPendingRemoval / the scene's atomic store.
struct SceneNode
{
    BaseRenderer* renderer;
    int32_t layer;
    int32_t staticOcclusionIndex;
    int16_t lodManagerIndex;
    int16_t lodGroupIndex;
    int32_t lodMask;
    uint8_t wantsWillRender;
    uint8_t dirty;
    uint8_t pendingRemoval;
};

inline bool ReadPendingRemoval(const SceneNode& node)
{
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(node.pendingRemoval)).load(std::memory_order_relaxed) != 0;
}
