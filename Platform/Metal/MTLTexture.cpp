#include "Platform/Metal/MTLTexture.h"

namespace
{
std::atomic<int> s_LiveTextures{0};

int FullChainLevels(int width, int height)
{
    int levels = 1;
    for (int size = width > height ? width : height; size > 1; size /= 2)
        ++levels;
    return levels;
}
}

MTLTextureDescriptor MTLTextureDescriptor::Texture2D(int pixelFormat, int width, int height, bool mipmapped)
{
    MTLTextureDescriptor descriptor;
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.mipmapLevelCount = mipmapped ? FullChainLevels(width, height) : 1;
    return descriptor;
}

MTLTexture* MTLTexture::Create(const MTLTextureDescriptor& descriptor)
{
    if (descriptor.width <= 0 || descriptor.height <= 0)
        return nullptr;
    return new MTLTexture(descriptor);
}

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor) : m_Descriptor(descriptor)
{
    s_LiveTextures.fetch_add(1);
}

MTLTexture::~MTLTexture()
{
    s_LiveTextures.fetch_sub(1);
}

void MTLTexture::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int MTLTexture::GetLiveCount()
{
    return s_LiveTextures.load();
}
