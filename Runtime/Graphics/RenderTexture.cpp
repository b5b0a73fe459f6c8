#include "Runtime/Graphics/RenderTexture.h"

#include <cmath>
#include <map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Render textures' surfaces by texture id.
typedef std::map<TextureID, RenderSurfaceHandle, std::less<TextureID>,
    stl_allocator<std::pair<const TextureID, RenderSurfaceHandle>, kMemTexture>>
    SurfaceMap;
SurfaceMap* s_SurfaceMap = nullptr;
}

void BuildRenderTargetSetup(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
    int mipLevel, int cubeFace, uint32_t flags)
{
    RenderTargetSetup setup = {};
    setup.colorCount = colorCount;
    setup.depth = depth;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    for (int i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        setup.color[i] = colors[i];
        if (colors[i] == nullptr)
            continue;
        setup.colorLoadAction[i] = colors[i]->loadAction;
        setup.colorStoreAction[i] = colors[i]->storeAction;
        colors[i]->loadAction = colors[i]->storeAction = 0;
    }
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = depth->storeAction = 0;
    }
    device.SetRenderTargets(setup);
}

void RenderTexture::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    const float sign = m_TexelSizeY < 0.0f ? -1.0f : 1.0f;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 1.0f, sign * (height > 0 ? 1.0f / float(height) : 1.0f));
}

void RenderTexture::SetVerticalTexelSizeSign(bool flipped)
{
    SetTexelSize(m_TexelSizeX, flipped ? -std::fabs(m_TexelSizeY) : std::fabs(m_TexelSizeY));
}

void RenderTexture::ActivateBackBuffer(GfxDevice& device)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    BuildRenderTargetSetup(device, 1, &color, device.GetBackBufferDepthSurface(), 0, -1, 0);
}

void RenderTexture::SetActive(RenderTexture*, int, int, uint32_t)
{
    // No render texture has surfaces yet: every target is the back buffer.
    ActivateBackBuffer(GetGfxDevice());
}

RenderTexture* RenderTexture::GetActive(int)
{
    return nullptr;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
}

void RenderTexture::CreateSurfaceMap()
{
    if (s_SurfaceMap == nullptr)
        s_SurfaceMap = KEMRA_NEW(SurfaceMap, kMemTexture)();
}

void RenderTexture::DestroySurfaceMap()
{
    KEMRA_DELETE(s_SurfaceMap, kMemTexture);
    s_SurfaceMap = nullptr;
}

size_t RenderTexture::GetSurfaceMapSize()
{
    return s_SurfaceMap != nullptr ? s_SurfaceMap->size() : 0;
}

bool RenderTexture::SurfaceMapExists()
{
    return s_SurfaceMap != nullptr;
}
