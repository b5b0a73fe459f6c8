/*
 * Caches a renderer's placement behind two dirty flags and holds one reference to its property
 * sheet. Setting the matrix or local box stores the value and raises a flag; the next world box
 * query has the concrete kind refresh its transform info, then lowers both flags. Queueing and
 * batched drawing are handed on to the render node queue and the mesh batching code.
 */
#include "Runtime/Graphics/BaseRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MeshBatching.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

BaseRenderer::BaseRenderer(int rendererType)
    : m_LightmapST(1.0f, 1.0f, 0.0f, 0.0f),
      m_RealtimeLightmapST(1.0f, 1.0f, 0.0f, 0.0f),
      m_LightmapIndex(kNoLightmap),
      m_RealtimeLightmapIndex(kNoLightmap),
      m_RendererType(uint8_t(rendererType)),
      m_CastShadows(1),
      m_ReceiveShadows(1),
      m_Visible(0),
      m_ReflectionProbeUsage(0),
      m_TransformDirty(1),
      m_BoundsDirty(1),
      m_TransformInfo{Matrix4x4f::Identity(), AABB::zero, AABB::zero, 0},
      m_CustomProperties(nullptr),
      m_GlobalSortingValue(kDefaultGlobalSortingValue)
{
}

BaseRenderer::~BaseRenderer()
{
    SetCustomProperties(nullptr);
}

int BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID)
{
    return queue.AddRenderer(*this, sceneListIndex, sceneNodeIndex, tagID);
}

void BaseRenderer::EnsureTransformInfoUpToDate()
{
    if (!IsTransformInfoDirty())
        return;
    UpdateTransformInfo();
    // Cleared after the refresh, so an UpdateTransformInfo that itself calls SetWorldMatrix or
    // SetLocalAABB does not leave the renderer dirty.
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

void BaseRenderer::GetWorldAABB(AABB& out)
{
    out = GetWorldAABB();
}

const AABB& BaseRenderer::GetWorldAABB()
{
    EnsureTransformInfoUpToDate();
    return m_TransformInfo.worldAABB;
}

void BaseRenderer::SetLocalAABB(const AABB& box)
{
    // The world box stays stale until the next EnsureTransformInfoUpToDate.
    m_TransformInfo.localAABB = box;
    m_BoundsDirty = 1;
}

void BaseRenderer::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_TransformInfo.worldMatrix = matrix;
    m_TransformDirty = 1;
}

void BaseRenderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    // The new reference is taken before the old one is released, so setting the sheet already held
    // cannot drop its last reference.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release(kMemShader);
    m_CustomProperties = sheet;
}

void BaseRenderer::UpdateWorldAABBFromLocal()
{
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void BaseRenderer::RenderMultiple(const BatchEntry* entries, int count, bool dynamicBatching,
    const ChannelAssigns& channels)
{
    RenderMeshBatch(entries, count, dynamicBatching, channels, true);
}
