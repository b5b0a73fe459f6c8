/*
 * Keeps the renderers that culling walks as parallel arrays of nodes, boxes and visibility bytes,
 * where a handle is an index into all three. Renderers reach the engine's scene through a table of
 * hook functions, while a callback after each cull marks the nodes that camera saw. In a frame,
 * queued renderer updates and dirty boxes are brought up to date before culling, each camera adds
 * its visible marks, and NotifyVisibility closes the frame by shifting them into the next. While
 * the lock is raised, removals are merely queued and take effect when ApplyPendingRemovals is
 * called.
 */
#include "Runtime/Camera/CullingScene.h"

#include "Runtime/Camera/Camera.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/GraphicsClasses.h"

CullingScene::CullingScene()
    : m_IntermediateRenderers(kMemCulling),
      m_Nodes(kMemCulling),
      m_Bounds(kMemCulling),
      m_Visibility(kMemCulling),
      m_DirtyHandles(kMemCulling),
      m_PendingRemovals(kMemCulling),
      m_CullingLock(0),
      m_NeedsRebuild(false),
      m_NotifyVisibilityCalls(0),
      m_ClearIntermediateCalls(0),
      m_UpdateBeforeCullingCalls(0)
{
}

CullingScene::~CullingScene()
{
}

int CullingScene::AddRenderer(BaseRenderer& renderer)
{
    if (m_CullingLock != 0)
        return -1;
    // The box is copied now, so the node starts out not dirty.
    const AABB& box = renderer.GetWorldAABB();
    const int handle = int(m_Nodes.size());
    m_Nodes.push_back(SceneNode{&renderer, renderer.GetLayer(), -1, 0, 0, 0, 0, 0, 0});
    m_Bounds.push_back(box);
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* CullingScene::RemoveRenderer(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        LogError("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[size_t(handle)].renderer;
    if (m_CullingLock != 0)
    {
        // Jobs still read the arrays: the node stays until the lock is gone.
        SceneNode& node = m_Nodes[size_t(handle)];
        // Queued once per node: a second entry for the same handle could later remove the node
        // that had been swapped into its slot.
        if (!ReadPendingRemoval(node))
            m_PendingRemovals.push_back(handle);
        // Stored atomically because jobs may be reading the node. Relaxed order is enough for a
        // flag that publishes no other data.
        std::atomic_ref<uint8_t>(node.pendingRemoval).store(1, std::memory_order_relaxed);
        return renderer;
    }
    RemoveNow(handle);
    return renderer;
}

// Takes a node out at once. A static slot is emptied in place so that its neighbours keep their
// indices. A dynamic slot is filled with the last node: removing 1 of 5 nodes moves node 4 into
// slot 1 and leaves 4 nodes.
void CullingScene::RemoveNow(int handle)
{
    const size_t hole = size_t(handle);
    if (handle < GetStaticNodeCount())
    {
        m_Visibility[hole] = 0;
        m_Nodes[hole].renderer = nullptr;
        m_Nodes[hole].dirty = 0;
        return;
    }
    const size_t last = m_Nodes.size() - 1;
    if (hole != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[hole] = m_Nodes[last];
        m_Bounds[hole] = m_Bounds[last];
        // The moved node keeps "seen before", not this frame's notification
        // state, which belongs to its old slot's walk.
        m_Visibility[hole] = m_Visibility[last] != 0 ? 1 : 0;
        // The entry queued under the old index no longer finds this node, so it is queued again
        // under its new one.
        if (m_Nodes[hole].dirty)
            m_DirtyHandles.push_back(handle);
        // Without this the renderer's later updates and its own removal would go to the wrong
        // slot.
        m_Nodes[hole].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void CullingScene::BeginCullingLock(bool enter)
{
    // A counter, so sections can nest, as when MarkVisible raises it inside an outer one. Dropping
    // to zero does not apply the queued removals by itself.
    m_CullingLock += enter ? 1 : -1;
}

void CullingScene::ApplyPendingRemovals()
{
    // Highest first: a swap-removal only moves the last node, which is then
    // never one still waiting below.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    // With 5 nodes and handles 1 and 4 queued, 4 is popped first and node 3 then fills slot 1.
    // Lowest first would move the doomed node 4 into slot 1 and leave it there.
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
    {
        const int handle = m_PendingRemovals[i];
        if (size_t(handle) < m_Nodes.size())
            RemoveNow(handle);
    }
    m_PendingRemovals.clear();
}

void CullingScene::MarkDirty(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
        return;
    SceneNode& node = m_Nodes[size_t(handle)];
    if (node.dirty)
        return;
    node.dirty = 1;
    m_DirtyHandles.push_back(handle);
}

void CullingScene::UpdateDirtyBounds()
{
    for (int handle : m_DirtyHandles)
    {
        // Entries can be stale: a removal may have shortened the arrays, and UpdateNode clears the
        // flag without taking the handle out of the queue.
        if (size_t(handle) >= m_Nodes.size())
            continue;
        SceneNode& node = m_Nodes[size_t(handle)];
        if (!node.dirty || node.renderer == nullptr)
            continue;
        m_Bounds[size_t(handle)] = node.renderer->GetWorldAABB();
        node.dirty = 0;
    }
    m_DirtyHandles.clear();
}

bool CullingScene::IsPendingRemoval(int handle) const
{
    return handle >= 0 && size_t(handle) < m_Nodes.size() && ReadPendingRemoval(m_Nodes[size_t(handle)]);
}

void CullingScene::SetWantsWillRender(int handle, bool wants)
{
    if (handle >= 0 && size_t(handle) < m_Nodes.size())
        m_Nodes[size_t(handle)].wantsWillRender = wants ? 1 : 0;
}

void CullingScene::SetLayer(int handle, int layer)
{
    if (handle >= 0 && size_t(handle) < m_Nodes.size())
        m_Nodes[size_t(handle)].layer = layer;
}

// The renderer hands over a finished box, so a refresh still queued for this node is skipped
// later. The group index is narrowed to 16 bits and has to fit.
void CullingScene::UpdateNode(int handle, const AABB& bounds, bool wantsWillRender, int layer, int lodGroupIndex,
    uint32_t lodMask)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
        return;
    SceneNode& node = m_Nodes[size_t(handle)];
    m_Bounds[size_t(handle)] = bounds;
    node.dirty = 0;
    node.wantsWillRender = wantsWillRender ? 1 : 0;
    node.layer = layer;
    node.lodManagerIndex = 0;
    node.lodGroupIndex = int16_t(lodGroupIndex);
    node.lodMask = int32_t(lodMask);
}

void CullingScene::MarkVisible(const int* handles, int count)
{
    // All handles are marked before anyone is told, so notified code sees this camera's complete
    // set. A negative handle becomes a huge size_t and fails the range check.
    for (int i = 0; i < count; ++i)
        if (size_t(handles[i]) < m_Visibility.size())
            m_Visibility[size_t(handles[i])] |= kVisibleThisFrame;
    // Notified code may add or remove renderers; both wait for the lock.
    BeginCullingLock(true);
    for (int i = 0; i < count; ++i)
    {
        const size_t handle = size_t(handles[i]);
        // Equality with the single bit means newly seen: a node also seen last frame holds 3, and
        // one already told this frame holds 5, so neither is told again.
        if (handle >= m_Visibility.size() || m_Visibility[handle] != kVisibleThisFrame)
            continue;
        m_Visibility[handle] |= kBecameVisibleSent;
        if (BaseRenderer* renderer = m_Nodes[handle].renderer; renderer != nullptr && !ReadPendingRemoval(m_Nodes[handle]))
            renderer->RendererBecameVisible();
    }
    BeginCullingLock(false);
}

void CullingScene::NotifyVisibility()
{
    ++m_NotifyVisibilityCalls;
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        // Exactly 2 means seen last frame and by no camera in this one.
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].renderer != nullptr && !ReadPendingRemoval(m_Nodes[i]))
            m_Nodes[i].renderer->RendererBecameInvisible();
    }
    // Bit 0 moves to bit 1 and the rest is dropped: 1, 3 and 5 become 2, while 2 becomes 0. A
    // second call in the same frame would therefore report visible nodes as gone.
    for (uint8_t& visibility : m_Visibility)
        visibility = uint8_t((visibility & kVisibleThisFrame) << 1);
}

void CullingScene::ClearIntermediateRenderers()
{
    ++m_ClearIntermediateCalls;
    // Keeps the capacity: the next frame fills the set again without allocating.
    m_IntermediateRenderers.Clear(0);
}

void CullingScene::UpdateRenderersBeforeCulling()
{
    ++m_UpdateBeforeCullingCalls;
    // This runs first because updating renderers can change nodes and queue boxes, which the steps
    // below then pick up.
    Renderer::UpdateRenderersInUpdateList(true);
    RebuildIfNeeded();
    UpdateDirtyBounds();
}

void CullingScene::RebuildIfNeeded()
{
    if (!m_NeedsRebuild)
        return;
    m_NeedsRebuild = false;
    UpdateDirtyBounds();
    for (SceneNode& node : m_Nodes)
        node.staticOcclusionIndex = -1;
    // Walking from the back means the slots above are already filled, so the node swapped into a
    // hole is never an empty one.
    for (size_t i = m_Nodes.size(); i-- > 0;)
        if (m_Nodes[i].renderer == nullptr)
            RemoveNow(int(i));
}

void CullingSceneVisibilityHook(CullResults& results)
{
    if (results.scene == nullptr)
        return;
    // Static and dynamic handles are both scene indices: the dynamic part
    // starts after the static one.
    const dynamic_array<int>& statics = results.visibleIndices[kStaticNodes];
    results.scene->MarkVisible(statics.data(), int(statics.size()));
    const dynamic_array<int>& dynamics = results.visibleIndices[kDynamicNodes];
    const int offset = results.scene->GetStaticNodeCount();
    if (offset == 0)
    {
        results.scene->MarkVisible(dynamics.data(), int(dynamics.size()));
        return;
    }
    dynamic_array<int> handles(kMemTempAlloc);
    handles.resize_uninitialized(dynamics.size());
    // With 100 static nodes, dynamic index 3 becomes handle 103.
    for (size_t i = 0; i < dynamics.size(); ++i)
        handles[i] = dynamics[i] + offset;
    results.scene->MarkVisible(handles.data(), int(handles.size()));
}

namespace
{
// Registers the visibility hook for as long as the engine's scene lives.
struct GlobalCullingScene
{
    CullingScene scene;
    GlobalCullingScene() { GlobalCallbacks::Get().cullingPostProcess.Register(&CullingSceneVisibilityHook); }
    // The destructor body runs before `scene` is destroyed, so the hook is gone while the scene
    // still exists.
    ~GlobalCullingScene() { GlobalCallbacks::Get().cullingPostProcess.Unregister(&CullingSceneVisibilityHook); }
};
}

CullingScene& GetCullingScene()
{
    static GlobalCullingScene s_CullingScene;
    return s_CullingScene.scene;
}

void UpdateRenderersBeforeCulling()
{
    // The particle module's pending work first: its renderers' bounds come from it.
    if (auto finish = GetCameraHooks().finishPendingParticleWork)
        finish();
    GetCullingScene().UpdateRenderersBeforeCulling();
}

namespace
{
// The hook table holds plain function pointers, so these functions forward to the engine's scene,
// which is created on first use.
int SceneAddRenderer(BaseRenderer& renderer)
{
    return GetCullingScene().AddRenderer(renderer);
}
void SceneRemoveRenderer(int handle)
{
    GetCullingScene().RemoveRenderer(handle);
}
void SceneMarkDirty(int handle)
{
    GetCullingScene().MarkDirty(handle);
}
void SceneUpdateNode(int handle, const AABB& bounds, bool wantsWillRender, int layer, int lodGroupIndex,
    uint32_t lodMask)
{
    GetCullingScene().UpdateNode(handle, bounds, wantsWillRender, layer, lodGroupIndex, lodMask);
}
void SceneSetLayer(int handle, int layer)
{
    GetCullingScene().SetLayer(handle, layer);
}
void SceneSetWantsWillRender(int handle, bool wants)
{
    GetCullingScene().SetWantsWillRender(handle, wants);
}

// Filled by position: the order has to match the fields of RendererSceneHooks.
const RendererSceneHooks kRendererSceneHooks = {&SceneAddRenderer, &SceneRemoveRenderer, &SceneMarkDirty,
    &SceneUpdateNode, &SceneSetLayer, &SceneSetWantsWillRender, &DrawUtil::DrawMesh, &DrawUtil::DrawQueueEntryMesh,
    &DrawUtil::DrawMeshBuffersRaw};
}

void InstallRendererSceneHooks(bool install)
{
    SetRendererSceneHooks(install ? &kRendererSceneHooks : nullptr);
}
