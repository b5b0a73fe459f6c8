/*
 * Sets up and tears down one system's solver state: zeroed RGB arrays at construction, released
 * output textures at destruction, and default hooks that supply no output texture.
 */
#include "Platform/Enlighten/CpuSystem.h"

namespace Enlighten
{
CpuSystem::CpuSystem(const RadiositySystemCore* core, const InputWorkspace* workspace, const VisibilityHeader* visibility)
    : m_Core(core), m_Workspace(workspace), m_Visibility(visibility)
{
    // Three floats per cluster; the core must not be null, while a null workspace leaves the input
    // array empty.
    const size_t values = (size_t)core->clusterCount * 3;
    m_Radiosity[0].assign(values, 0.0f);
    m_Radiosity[1].assign(values, 0.0f);
    m_Gathered.assign(values, 0.0f);
    m_Direct.assign(values, 0.0f);
    m_Environment.assign(values, 0.0f);
    m_InputLighting.assign(workspace != nullptr ? (size_t)workspace->pointCount * 3 : 0, 0.0f);
}

CpuSystem::~CpuSystem()
{
    for (IGpuTexture*& texture : m_OutputTextures)
    {
        if (texture != nullptr)
            texture->Release();
        texture = nullptr;
    }
}

IGpuTexture* CpuSystem::CreateOutputTexture(int, uint32_t)
{
    return nullptr;
}

void CpuSystem::OnOutputWritten() {}
}  // namespace Enlighten
