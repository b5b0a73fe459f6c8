/*
 * Keeps lists of short-lived renderers and the memory pools they come from. A list holds scene
 * nodes and world bounds in two arrays that share one index, and clearing it deletes the renderers
 * before dropping both tails. Each pool kind has its own lazily created, locked pool; allocation
 * creates it, while freeing and querying only look it up.
 */
#include "Runtime/Camera/IntermediateRenderers.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Graphics/BaseRenderer.h"

namespace
{
constexpr size_t kPoolBubbleSize = 64 * 1024;
constexpr size_t kPoolAlignment = 16;
// Each kind's block: room for the largest renderer of the kind.
constexpr size_t kPoolBlockSizes[] = {512, 512};
const char* const kPoolNames[] = {"MeshIntermediateRenderer", "CanvasBatchIntermediateRenderer"};

// Renderers are made on the main thread but may be freed by whichever thread
// clears a list, so every pool call holds the pool's lock.
class LockedRendererPool
{
public:
    explicit LockedRendererPool(IntermediateRendererPoolKind kind)
        : m_Pool(kPoolBlockSizes[kind], kPoolBubbleSize, kMemPoolAlloc, kPoolAlignment, kPoolNames[kind])
    {
    }
    void* Allocate(size_t size)
    {
        MutexAutoLock lock(m_Mutex);
        return m_Pool.Allocate(size);
    }
    void Deallocate(void* memory)
    {
        MutexAutoLock lock(m_Mutex);
        m_Pool.Deallocate(memory);
    }
    const MemoryPool& GetPool() const { return m_Pool; }

private:
    Mutex m_Mutex;
    MemoryPool m_Pool;
};

// The derived types fix the kind in a default constructor, so each static can build its pool
// without arguments.
struct MeshRendererPool : LockedRendererPool
{
    MeshRendererPool() : LockedRendererPool(kMeshIntermediateRendererPool) {}
};
struct CanvasRendererPool : LockedRendererPool
{
    CanvasRendererPool() : LockedRendererPool(kCanvasBatchIntermediateRendererPool) {}
};

RuntimeStatic<MeshRendererPool> s_MeshPool(kMemPoolAlloc, kPoolAlignment, "Camera", kPoolNames[0]);
RuntimeStatic<CanvasRendererPool> s_CanvasPool(kMemPoolAlloc, kPoolAlignment, "Camera", kPoolNames[1]);

// Creates the pool only when asked to. Any kind other than the mesh one selects the canvas pool.
LockedRendererPool* PoolOf(IntermediateRendererPoolKind kind, bool create)
{
    if (kind == kMeshIntermediateRendererPool)
    {
        if (create)
            s_MeshPool.Create();
        return s_MeshPool.Get();
    }
    if (create)
        s_CanvasPool.Create();
    return s_CanvasPool.Get();
}
} // namespace

IntermediateRenderers::IntermediateRenderers(MemoryLabel label) : m_Nodes(label), m_Bounds(label)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

SceneNode& IntermediateRenderers::Add(BaseRenderer* renderer, int layer, const AABB& worldBounds)
{
    SceneNode node{};
    node.renderer = renderer;
    node.layer = layer;
    // The node is zero-filled, which would read as occlusion index 0; -1 marks it as having none.
    node.staticOcclusionIndex = -1;
    m_Nodes.push_back(node);
    m_Bounds.push_back(worldBounds);
    // The reference points into the array, so the caller must finish adjusting the node before the
    // next Add, which may move the storage.
    return m_Nodes.back();
}

void IntermediateRenderers::Clear(size_t first)
{
    // Also keeps the resize below from growing the arrays with uninitialized entries when `first`
    // is past the count.
    if (first >= m_Nodes.size())
        return;
    for (size_t i = first; i < m_Nodes.size(); ++i)
        delete m_Nodes[i].renderer;
    m_Nodes.resize_uninitialized(first);
    m_Bounds.resize_uninitialized(first);
}

void* AllocateIntermediateRenderer(IntermediateRendererPoolKind kind, size_t size)
{
    return PoolOf(kind, true)->Allocate(size);
}

void FreeIntermediateRenderer(IntermediateRendererPoolKind kind, void* memory)
{
    // Freeing never creates a pool; without one the call does nothing.
    if (LockedRendererPool* pool = PoolOf(kind, false))
        pool->Deallocate(memory);
}

const char* GetIntermediateRendererPoolName(IntermediateRendererPoolKind kind)
{
    return kPoolNames[kind];
}

const MemoryPool* GetIntermediateRendererPool(IntermediateRendererPoolKind kind)
{
    const LockedRendererPool* pool = PoolOf(kind, false);
    return pool != nullptr ? &pool->GetPool() : nullptr;
}
