#pragma once

#include <cstddef>

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/dynamic_array.h"

class BaseRenderer;
class MemoryPool;

// The renderers drawn for one frame only (a mesh drawn by hand, a batch of
// canvas geometry): scene nodes in the culling scene's format with their
// world bounds beside them, culled like the scene's own. The culling scene
// keeps one list (for every camera), each camera one of its own. The list
// owns its renderers: clearing destroys them.
// Thread safety: main thread; culling jobs read the arrays while culling.
class IntermediateRenderers
{
public:
    explicit IntermediateRenderers(MemoryLabel label = kMemDynamicArray);
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    // Appends a node for `renderer` (taking it over) on `layer`, with its
    // world bounds; answers the node for the caller to adjust.
    SceneNode& Add(BaseRenderer* renderer, int layer, const AABB& worldBounds);
    // Destroys the renderers of the nodes from `first` on and drops their
    // nodes; a `first` at or past the count changes nothing.
    void Clear(size_t first = 0);

    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    size_t GetRendererCount() const { return m_Nodes.size(); }
    BaseRenderer* GetRenderer(size_t index) const { return m_Nodes[index].renderer; }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

// The pools the intermediate renderer kinds are allocated from; made by the
// start-up table (or on first use on the main thread before it ran) and
// freed at shutdown. Allocation and freeing lock the pool.
enum IntermediateRendererPoolKind
{
    kMeshIntermediateRendererPool = 0,
    kCanvasBatchIntermediateRendererPool = 1
};
void* AllocateIntermediateRenderer(IntermediateRendererPoolKind kind, size_t size);
void FreeIntermediateRenderer(IntermediateRendererPoolKind kind, void* memory);
// The pool's name ("MeshIntermediateRenderer", "CanvasBatchIntermediateRenderer").
const char* GetIntermediateRendererPoolName(IntermediateRendererPoolKind kind);
// The pool itself, for its block size and bubbles; null before it is made.
const MemoryPool* GetIntermediateRendererPool(IntermediateRendererPoolKind kind);
