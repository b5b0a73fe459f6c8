#include "Runtime/Camera/LegacyDeferred.h"

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"

namespace
{
constexpr int kCameraSize = -1;
constexpr int kDefaultFormat = 0;
constexpr int kReadWriteLinear = 1;
constexpr int kFilterPoint = 0;
// The light buffer shares the camera target's depth: its contents are kept.
constexpr uint32_t kKeepDepthFlags = 4;

RenderTexture* Prepared(RenderTexture* texture, const char* name)
{
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kFilterPoint);
    texture->Create();
    return texture;
}
}

RenderTexture* GetPooledLightBuffer(int size, int format)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    return pool != nullptr ? pool->GetTexture(size, size, 0, format, 0, kReadWriteLinear, 1) : nullptr;
}

LegacyLightBuffer::LegacyLightBuffer(RenderLoop& loop, bool hdr, RenderSurfaceHandle depthSurface,
    LightBufferSource source)
    : m_Loop(loop), m_HDR(hdr), m_DepthSurface(depthSurface), m_Source(source)
{
}

void LegacyLightBuffer::Activate(RenderTexture& buffer)
{
    RenderSurfaceHandle color = buffer.GetColorSurfaceHandle();
    RenderTexture* textures[1] = {&buffer};
    RenderTexture::SetActiveSurfaces(1, &color, m_DepthSurface, textures, 0, -1, kKeepDepthFlags);
}

void LegacyLightBuffer::Clear()
{
    // Lights multiply into white in LDR and add onto black in HDR.
    const float value = m_HDR ? 0.0f : 1.0f;
    const float clearColor[4] = {value, value, value, value};
    GetGfxDevice().Clear(kGfxClearColor, clearColor, 1.0f, 0);
}

RenderTexture* LegacyLightBuffer::BeginLight()
{
    if (!m_Tried)
    {
        m_Tried = true;
        const int format = m_HDR ? GetGfxDevice().GetDefaultHDRRTFormat() : kDefaultFormat;
        m_Buffer = Prepared(m_Source(kCameraSize, format), "Light Buffer");
        if (m_Buffer != nullptr)
        {
            Activate(*m_Buffer);
            Clear();
        }
        return m_Buffer;
    }
    // A light's shadow map may have taken the target since the last light.
    if (m_Buffer != nullptr)
        Activate(*m_Buffer);
    return m_Buffer;
}

RenderTexture* LegacyLightBuffer::Finish()
{
    if (m_Buffer == nullptr)
    {
        m_Buffer = Prepared(m_Source(kFakeLightBufferSize, kDefaultFormat), "Fake Light Buffer");
        if (m_Buffer != nullptr)
        {
            Activate(*m_Buffer);
            Clear();
        }
    }
    if (m_Buffer != nullptr)
        RenderLoop::SetBuiltinTexture(m_Loop, kLightBufferSlot, m_Buffer);
    return m_Buffer;
}
