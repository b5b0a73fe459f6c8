/*
 * Connects a renderer to the mesh it draws and feeds that mesh to immediate drawing and to the
 * render node queue. SetSharedMesh stores a reference, and UpdateCachedMesh resolves it to the raw
 * pointer that bounds, drawing and node creation use. While the pointer is set, m_MeshUserNode is
 * registered with the mesh, whose messages mark the bounds dirty or clear the pointer before it
 * can dangle. Queued nodes carry their own data block, released through the entry's cleanup
 * callback.
 */
#include "Runtime/Graphics/MeshRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshBatching.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Tesslar.h"

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

namespace
{
// The texture names mesh renderers' materials bind, interned at start-up
// (kept for the run: a name interned before the table exists is filled in later).
const char* const kMeshRendererPropertyNames[] = {"_MainTex", "_AlphaTex", "_MainTex_TexelSize"};
FastPropertyName s_MeshRendererPropertyNames[3];

void RegisterMeshRendererPropertyNames(void*)
{
    // The count 3 is also the length of both arrays above, so adding a name means changing all of
    // them.
    for (int i = 0; i < 3; ++i)
        s_MeshRendererPropertyNames[i].Init(kMeshRendererPropertyNames[i]);
}
RegisterRuntimeInitializeAndCleanup s_PropertyNamesRecord(&RegisterMeshRendererPropertyNames, nullptr, 0);

// What keeps the renderer's assets loaded, marked directly rather than
// through its transfer.
void MarkMeshRenderer(Object& object, GenericSlowGarbageCollector& collector)
{
    // m_MeshReference is not marked here; the mesh held by a MeshFilter is marked by that class's
    // own mark function.
    const MeshRenderer& renderer = static_cast<const MeshRenderer&>(object);
    for (const PPtr<Material>& material : renderer.m_Materials)
        collector.MarkInstanceID(material.GetInstanceID());
    collector.MarkInstanceID(renderer.GetProbeAnchor().GetInstanceID());
    collector.MarkInstanceID(renderer.m_AdditionalVertexStreams.GetInstanceID());
}

void HandleMeshModified(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->DidModifyMesh();
}

void HandleMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->DidDeleteMesh();
}

void ReleaseMeshNode(RenderNodeQueue& queue, int entryIndex)
{
    // The block is found through its offset, because the queue's bytes may have moved since the
    // node was added. A negative offset means that the entry has no block to release.
    const RenderNodeQueueEntry& entry = queue.GetEntry(entryIndex);
    if (entry.customDataOffset < 0)
        return;
    MeshRenderNodeData::Release(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset)));
}
}

MeshRenderer::MeshRenderer(MemoryLabel label) : Renderer(kRendererMesh, label), m_MeshUserNode(this)
{
}

void MeshRenderer::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMeshRenderer);
    // Changed bounds and changed geometry share one handler, as both only make the renderer's
    // derived bounds stale. The deletion message needs its own, since it must drop the raw
    // pointer.
    MessageRegistry::RegisterMessageCallback(kClassID, kDidModifyBounds, &HandleMeshModified, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidModifyMesh, &HandleMeshModified, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidDeleteMesh, &HandleMeshDeleted, 0);
}

void MeshRenderer::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}

void MeshRenderer::MainThreadCleanup()
{
    // Leaves the mesh's user list before the base class cleans up, so that the mesh cannot send a
    // message to a renderer that is going away.
    m_MeshUserNode.RemoveFromList();
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_MeshReference = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_MeshReference;
    // Handing over the same mesh again keeps the subset indices, the registration and the computed
    // bounds.
    if (mesh == m_CachedMesh)
        return;
    // Subsets name sub-meshes of the old mesh.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    // A renderer that had no cached mesh keeps its subset indices, so indices loaded before the
    // first mesh arrives survive that first assignment.
    m_CachedMesh = mesh;
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
    // The node must leave the old mesh's list before it joins another; with a null mesh it simply
    // stays out of any list.
    m_MeshUserNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddMessageUser(m_MeshUserNode);
}

void MeshRenderer::DidModifyMesh()
{
    m_BoundsDirty = 1;
    MarkSceneNodeDirty();
}

void MeshRenderer::DidDeleteMesh()
{
    // The dying mesh empties its own user list.
    m_CachedMesh = nullptr;
}

void MeshRenderer::UpdateLocalAABB()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    // Without subset indices the renderer draws the mesh as a whole, so the mesh's own box is
    // enough. With them, only the boxes of the named sub-meshes are merged.
    if (m_SubsetIndices.empty())
    {
        m_TransformInfo.localAABB = mesh->GetLocalAABB();
        return;
    }
    // Subset indices come from files or from another mesh: those past the
    // sub-meshes are skipped, as drawing clamps them.
    const int subMeshCount = mesh->GetSubMeshCount();
    const int count = GetMaterialCount() == 1 ? 1 : GetMaterialCount();
    // Starting from inverted infinities lets the first box replace both corners without a special
    // case. Boxes spanning 0 to 2 and 5 to 7 on one axis give minimum 0 and maximum 7, thus centre
    // 3.5 and extent 3.5.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        const int subset = GetSubsetIndex(i);
        if (subset < 0 || subset >= subMeshCount)
            continue;
        const AABB& box = mesh->GetSubMeshFull(subset).localAABB;
        const Vector3f low = box.m_Center - box.m_Extent, high = box.m_Center + box.m_Extent;
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::min(minimum[axis], low[axis]);
            maximum[axis] = std::max(maximum[axis], high[axis]);
        }
        any = true;
    }
    // With no usable subset the corners are still infinite, and their sum would be NaN, so the
    // whole mesh's box is used.
    if (!any)
    {
        m_TransformInfo.localAABB = mesh->GetLocalAABB();
        return;
    }
    m_TransformInfo.localAABB = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // The property block has to reach the device before the draw that reads it.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetPerObjectProperties(m_CustomProperties);
    // The drawing itself is a hook; while none is installed, nothing is drawn.
    if (auto draw = GetRendererSceneHooks().drawMesh)
        draw(channels, *mesh, subsetIndex);
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    // Pending data is uploaded before the node is built, so that the node's block and mesh key are
    // taken from a mesh already handed to the device.
    if (mesh->HasPendingUpload())
        mesh->UploadToDevice();
    Mesh* additional = GetAdditionalVertexStreams();
    const int index = queue.AddRenderer(*this, sceneListIndex, sceneNodeIndex, tagID);
    // The data block is reserved before the entry is taken: reserving may
    // move the bytes, never the entries.
    const int32_t offset = queue.AllocateBytes(int(sizeof(MeshRenderNodeData)));
    MeshRenderNodeData::Init(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(offset)), *mesh, additional,
        GetInstanceID(), nullptr);
    RenderNodeQueueEntry& entry = queue.GetEntry(index);
    entry.rendererType = kRendererMesh;
    entry.meshKey = int32_t(mesh->GetMeshHandle());
    // An integer ID carried in the pointer field, not an address; it must not be dereferenced. It
    // is 0 for a renderer without subset indices.
    entry.meshExtra = reinterpret_cast<void*>(intptr_t(GetStaticBatchMeshID()));
    entry.customDataOffset = offset;
    entry.drawCallback = GetRendererSceneHooks().drawMeshNode;
    entry.batchDrawCallback = &RenderMeshNodeBatch;
    // Pairs with the Init call above: this callback releases what the node's block holds.
    entry.cleanupCallback = &ReleaseMeshNode;
    return index;
}

int MeshRenderer::GetStaticBatchMeshID() const
{
    // Having subset indices is what marks a renderer as part of a combined mesh. Renderers of the
    // same combined mesh return the same ID, and 0 means that there is no static batch.
    return m_CachedMesh != nullptr && !m_SubsetIndices.empty() ? m_CachedMesh->GetInstanceID() : 0;
}

uint32_t MeshRenderer::GetMeshHandle() const
{
    return m_CachedMesh != nullptr ? m_CachedMesh->GetMeshHandle() : 0;
}
