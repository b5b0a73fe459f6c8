#include "Runtime/Graphics/Texture.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
void DescribeTexture(const Texture& texture, ShaderTextureInfo& out)
{
    out.textureID = texture.GetTextureID();
    out.activeTextureID = texture.GetActiveTextureID();
    out.dimension = texture.GetDimension();
    out.width = texture.GetWidth();
    out.height = texture.GetHeight();
    out.dataWidth = texture.GetDataWidth();
    out.dataHeight = texture.GetDataHeight();
    out.texelSizeX = texture.m_TexelSizeX;
    out.texelSizeY = texture.m_TexelSizeY;
    out.usageMode = texture.m_UsageMode;
    out.colorSpace = texture.m_ColorSpace;
}

void DecodeValues(int usageMode, int colorSpace, float out[4])
{
    const Vector4f values = GetTextureDecodeValues(usageMode, colorSpace != 0);
    out[0] = values.x;
    out[1] = values.y;
    out[2] = values.z;
    out[3] = values.w;
}

void ProcessUploads(GfxDevice&, int, int)
{
    GetAsyncUploadManager().ProcessUploads();
}

bool IsUploadFencePassed(uint64_t fence)
{
    return GetAsyncUploadManager().IsFencePassed(fence);
}

const ShaderTextureHooks kShaderTextureHooks = {&DescribeTexture, &DecodeValues};
DynamicVBO* CreateGenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t vertexBytes, uint32_t indexBytes)
{
    return KEMRA_NEW(GenericDynamicVBO, kMemGfxDevice)(device, bufferMode, vertexBytes, indexBytes);
}

const GfxDeviceCreationHooks kDeviceCreationHooks = {&RenderTexture::CreateSurfaceMap,
    &RenderTexture::ActivateBackBuffer, &ProcessUploads, &IsUploadFencePassed, &CreateGenericDynamicVBO};
}

Texture::Texture(MemoryLabel label)
    : ObjectPlaceholder(label), m_TexID(GetGfxDevice().CreateTextureID()), m_TexelSizeX(1.0f), m_TexelSizeY(1.0f),
      m_UsageMode(0), m_ColorSpace(0), m_Width(0), m_Height(0), m_Dimension(2)
{
}

void Texture::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    const float sign = m_TexelSizeY < 0.0f ? -1.0f : 1.0f;
    m_TexelSizeX = width > 0 ? 1.0f / float(GetDataWidth()) : 1.0f;
    m_TexelSizeY = sign * (height > 0 ? 1.0f / float(GetDataHeight()) : 1.0f);
}

void Texture::SetVerticalTexelSizeSign(bool flipped)
{
    m_TexelSizeY = flipped ? -std::fabs(m_TexelSizeY) : std::fabs(m_TexelSizeY);
}

void Texture::InitializeClass()
{
    SetShaderTextureHooks(&kShaderTextureHooks);
    SetGfxDeviceCreationHooks(&kDeviceCreationHooks);
}

void Texture::CleanupClass()
{
    SetGfxDeviceCreationHooks(nullptr);
    SetShaderTextureHooks(nullptr);
    RenderTexture::DestroySurfaceMap();
}
