#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class BaseRenderer;
struct CullResults;

// Bits of a node's visibility byte.
enum SceneNodeVisibility : uint8_t
{
    kVisibleThisFrame = 1 << 0,
    kVisibleLastFrame = 1 << 1,
    kBecameVisibleSent = 1 << 2,
};

// The one registry of every renderer that can be drawn: plain arrays of nodes
// and their world boxes that camera and shadow culling walk on job threads,
// the per-node visibility across the frame's cameras, and the frame's
// intermediate renderers. While a culling section holds the lock, adds are
// refused and removals deferred, so the arrays never move under the jobs.
// Thread safety: every change on the main thread; jobs read the arrays
// while the lock is held.
class CullingScene
{
public:
    CullingScene();
    ~CullingScene();
    CullingScene(const CullingScene&) = delete;
    CullingScene& operator=(const CullingScene&) = delete;

    // The new node's handle, or -1 (nothing added) while locked.
    int AddRenderer(BaseRenderer& renderer);
    // The node's renderer; null, with "Invalid SceneHandle" logged, for a
    // handle outside the nodes. Deferred while locked.
    BaseRenderer* RemoveRenderer(int handle);
    // Enter adds one to the lock, leave takes one off.
    void BeginCullingLock(bool enter);
    bool IsLocked() const { return m_CullingLock != 0; }
    // Removes the nodes removed while locked, highest handle first.
    void ApplyPendingRemovals();
    // Queues the node's box for a refresh; a node already queued is not
    // queued twice. Handles outside the nodes are ignored.
    void MarkDirty(int handle);
    // Copies each queued node's current world box.
    void UpdateDirtyBounds();
    // Whether the node at `handle` was removed during the current lock.
    bool IsPendingRemoval(int handle) const;
    // Whether the node's game object has an "OnWillRenderObject" receiver.
    void SetWantsWillRender(int handle, bool wants);
    void SetLayer(int handle, int layer);
    // A renderer's refresh of its node: bounds (no longer dirty), the
    // will-render flag, layer and level-of-detail group and mask.
    void UpdateNode(int handle, const AABB& bounds, bool wantsWillRender, int layer, int lodGroupIndex,
        uint32_t lodMask);

    // One camera's visible nodes: marks them and tells those that became
    // visible this frame, once per frame, with the lock raised meanwhile.
    void MarkVisible(const int* handles, int count);
    // After all cameras: tells those that stopped being visible, then keeps
    // only "visible last frame".
    void NotifyVisibility();
    // Forgets the frame's intermediate renderers.
    void ClearIntermediateRenderers();
    // Brings the renderers queued in the renderer update list up to date
    // before the cull.
    void UpdateRenderersBeforeCulling();
    // Drops what static occlusion left in the nodes when asked to.
    void RebuildIfNeeded();

    size_t GetNodeCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode& GetNode(int handle) { return m_Nodes[size_t(handle)]; }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    // No occlusion data exists in this build, so the static part is empty.
    int GetStaticNodeCount() const { return 0; }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    int GetDynamicNodeCount() const { return int(m_Nodes.size()) - GetStaticNodeCount(); }

    size_t GetIntermediateRendererCount() const { return m_IntermediateRenderers.GetRendererCount(); }
    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    int GetNotifyVisibilityCallCount() const { return m_NotifyVisibilityCalls; }
    int GetClearIntermediateCallCount() const { return m_ClearIntermediateCalls; }
    int GetUpdateBeforeCullingCallCount() const { return m_UpdateBeforeCullingCalls; }

private:
    void RemoveNow(int handle);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int> m_DirtyHandles;
    dynamic_array<int> m_PendingRemovals;
    int m_CullingLock;
    bool m_NeedsRebuild;
    int m_NotifyVisibilityCalls;
    int m_ClearIntermediateCalls;
    int m_UpdateBeforeCullingCalls;
};

// The engine's scene; its visibility hook is registered in the global
// after-culling list while it exists.
CullingScene& GetCullingScene();

// The renderers queued in the renderer update list, before culling.
void UpdateRenderersBeforeCulling();

// Lets renderers join and leave the engine's scene and draw meshes; the
// camera class installs it at start-up and takes it out at clean-up.
void InstallRendererSceneHooks(bool install);

// The after-culling hook that marks each camera's visible nodes in the scene
// its results were culled from.
void CullingSceneVisibilityHook(CullResults& results);
