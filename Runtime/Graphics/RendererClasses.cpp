#include "Runtime/Graphics/RendererClasses.h"

#include "Runtime/Objects/GarbageCollector.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)
IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
// What keeps the renderers' and filters' assets loaded, marked directly
// rather than through their transfer.
void MarkMeshRenderer(Object& object, GenericSlowGarbageCollector& collector)
{
    const MeshRenderer& renderer = static_cast<const MeshRenderer&>(object);
    for (const PPtr<Material>& material : renderer.m_Materials)
        collector.MarkInstanceID(material.GetInstanceID());
    collector.MarkInstanceID(renderer.GetProbeAnchor().GetInstanceID());
    collector.MarkInstanceID(renderer.m_AdditionalVertexStreams.GetInstanceID());
}

void MarkMeshFilter(Object& object, GenericSlowGarbageCollector& collector)
{
    collector.MarkInstanceID(static_cast<const MeshFilter&>(object).m_Mesh.GetInstanceID());
}
}

// The mesh renderer's class has no clean-up step of its own: the renderer
// base registers its marking and takes it back.
void Renderer::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(MeshRenderer::kClassID, &MarkMeshRenderer);
}

void Renderer::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(MeshRenderer::kClassID, nullptr);
}

void MeshFilter::InitializeClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, &MarkMeshFilter);
}

void MeshFilter::CleanupClass()
{
    GenericSlowGarbageCollector::RegisterMarkFunction(kClassID, nullptr);
}

namespace
{
SkinningPoseHook s_SkinningPoseHook = nullptr;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int channel, float weight)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || channel < 0 || channel >= mesh->GetBlendShapeData().GetChannelCount())
        return;
    if ((size_t)channel >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize((size_t)channel + 1, 0.0f);
    m_BlendShapeWeights[(size_t)channel] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int channel) const
{
    return channel >= 0 && (size_t)channel < m_BlendShapeWeights.size() ? m_BlendShapeWeights[(size_t)channel] : 0.0f;
}

void SetSkinningPoseHook(SkinningPoseHook hook)
{
    s_SkinningPoseHook = hook;
}

SkinningPoseHook GetSkinningPoseHook()
{
    return s_SkinningPoseHook;
}
