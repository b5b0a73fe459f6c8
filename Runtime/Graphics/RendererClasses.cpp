/*
 * Stores and reads blend-shape weights on a SkinnedMeshRenderer, checking channels against the
 * current mesh on writes, and holds one skinning pose hook for the whole process behind a setter
 * and a getter.
 */
#include "Runtime/Graphics/RendererClasses.h"

namespace
{
SkinningPoseHook s_SkinningPoseHook = nullptr;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int channel, float weight)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || channel < 0 || channel >= mesh->GetBlendShapeData().GetChannelCount())
        return;
    // Skipped channels read as 0: writing channel 3 into an empty array makes it four long.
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
