/*
 * Wraps pixel buffers as GL or Metal textures through a cache bound to one of the two APIs. A
 * cache is made for a context or a device, and its texture calls refuse the other kind. Each
 * texture made holds a reference to its pixel buffer and gives it back, along with the GL name or
 * Metal texture, when its own last reference goes. The cache keeps no list of its textures, so
 * they can outlive it.
 */
#include "Platform/CoreVideo/CVTextureCache.h"

#include <cstring>
#include <vector>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "Platform/CoreVideo/CVPixelBuffer.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"

namespace
{
std::atomic<int> s_LiveCaches{0};
std::atomic<int> s_LiveTextures{0};
std::atomic<bool> s_CreateFails{false};
std::atomic<bool> s_TextureCreateFails{false};

// Matches whole names in the space-separated list, since a bare strstr would also accept a longer
// extension name that merely contains this one. Needs a current context; a null list counts as not
// having the extension.
bool HasExtension(const char* name)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    }
    return false;
}

// Level 0 from the buffer's BGRA rows; GL takes the first row as the bottom
// one, as the buffer's own first row lands at texture coordinate 0.
void Upload(const CVPixelBuffer& buffer, int width, int height)
{
    // Fills the texture bound to GL_TEXTURE_2D, so the caller binds first. Rows are multiples of
    // four bytes, so GL's default unpack alignment of 4 expects no padding.
    const uint8_t* pixels = buffer.GetBaseAddress();
    if (HasExtension("GL_EXT_texture_format_BGRA8888"))
    {
        // The BGRA extension for OpenGL ES wants the internal format to equal the format, hence
        // GL_BGRA_EXT twice.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4)
    {
        // Swaps blue and red: the bytes 10, 20, 30, 255 (B, G, R, A) become 30, 20, 10, 255 (R, G,
        // B, A).
        rgba[i] = pixels[i + 2];
        rgba[i + 1] = pixels[i + 1];
        rgba[i + 2] = pixels[i];
        rgba[i + 3] = pixels[i + 3];
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
}

CVTexture::CVTexture(CVPixelBuffer* buffer, uint32_t glName, uint32_t glTarget, MTLTexture* metalTexture)
    : m_PixelBuffer(buffer), m_GLName(glName), m_GLTarget(glTarget), m_MetalTexture(metalTexture)
{
    // The buffer gets a reference of its own, but the Metal texture does not: the caller's
    // reference to it passes to this object, and the destructor releases it.
    m_PixelBuffer->Retain();
    s_LiveTextures.fetch_add(1);
}

CVTexture::~CVTexture()
{
    // Deleting a GL name needs a current context, so the call is skipped when the thread has none.
    if (m_GLName != 0 && eglGetCurrentContext() != EGL_NO_CONTEXT)
        glDeleteTextures(1, &m_GLName);
    if (m_MetalTexture != nullptr)
        m_MetalTexture->Release();
    m_PixelBuffer->Release();
    s_LiveTextures.fetch_sub(1);
}

void CVTexture::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int CVTexture::GetLiveCount()
{
    return s_LiveTextures.load();
}

CVTextureCache::CVTextureCache(EAGLContext* context, MTLDevice* device) : m_Context(context), m_Device(device)
{
    // Only the device is retained. The context is kept as a plain pointer, which the cache hands
    // out but does not follow itself.
    if (m_Device != nullptr)
        m_Device->Retain();
    s_LiveCaches.fetch_add(1);
}

CVTextureCache::~CVTextureCache()
{
    if (m_Device != nullptr)
        m_Device->Release();
    s_LiveCaches.fetch_sub(1);
}

void CVTextureCache::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int CVTextureCache::CreateGLES(EAGLContext* context, CVTextureCache** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (context == nullptr)
        return kCVReturnInvalidArgument;
    if (s_CreateFails.load())
        return kCVReturnError;
    *out = new CVTextureCache(context, nullptr);
    return kCVReturnSuccess;
}

int CVTextureCache::CreateMetal(MTLDevice* device, CVTextureCache** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    // A null device must be refused here, because IsMetal tells the two kinds of cache apart by
    // the device pointer alone.
    if (device == nullptr)
        return kCVReturnInvalidArgument;
    if (s_CreateFails.load())
        return kCVReturnError;
    *out = new CVTextureCache(nullptr, device);
    return kCVReturnSuccess;
}

int CVTextureCache::CreateGLTextureFromImage(CVPixelBuffer* buffer, uint32_t target, int, int width, int height,
    uint32_t, uint32_t, int plane, CVTexture** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    // The texture must cover the whole buffer: a 64x64 buffer asked for as 64x32 is an invalid
    // argument. The unnamed format parameters are ignored, as Upload picks the formats itself.
    if (IsMetal() || buffer == nullptr || plane != 0 || target != GL_TEXTURE_2D || width != buffer->GetWidth() ||
        height != buffer->GetHeight() || eglGetCurrentContext() == EGL_NO_CONTEXT)
        return kCVReturnInvalidArgument;
    if (s_TextureCreateFails.load())
        return kCVReturnError;
    // The caller's 2D binding on the active texture unit is put back after the upload.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Only level 0 is filled and no filter is set. GL's default minifying filter expects mipmaps,
    // so the texture needs a non-mipmap filter before it is sampled.
    Upload(*buffer, width, height);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    *out = new CVTexture(buffer, name, target, nullptr);
    return kCVReturnSuccess;
}

int CVTextureCache::CreateMetalTextureFromImage(
    CVPixelBuffer* buffer, int pixelFormat, int width, int height, int plane, CVTexture** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (!IsMetal() || buffer == nullptr || plane != 0 || width != buffer->GetWidth() || height != buffer->GetHeight())
        return kCVReturnInvalidArgument;
    if (s_TextureCreateFails.load())
        return kCVReturnError;
    // The reference from NewTexture goes straight to the CVTexture; name and target 0 mark it as
    // having no GL side.
    MTLTexture* texture = m_Device->NewTexture(MTLTextureDescriptor::Texture2D(pixelFormat, width, height, false));
    *out = new CVTexture(buffer, 0, 0, texture);
    return kCVReturnSuccess;
}

void CVTextureCache::Flush(uint64_t)
{
    // With nothing cached there is nothing to drop, so only the call is counted.
    ++m_Flushes;
}

int CVTextureCache::GetLiveCount()
{
    return s_LiveCaches.load();
}

void CVTextureCache::SetCreateFailsForTesting(bool fails)
{
    s_CreateFails.store(fails);
}

void CVTextureCache::SetTextureCreateFailsForTesting(bool fails)
{
    s_TextureCreateFails.store(fails);
}
