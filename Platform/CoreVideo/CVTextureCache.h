#pragma once

#include <atomic>
#include <cstdint>

class CVPixelBuffer;
class EAGLContext;
class MTLDevice;
class MTLTexture;

// A texture made from a pixel buffer by a cache: a GL texture name (OpenGL
// ES cache) or a Metal texture (Metal cache). Holds the pixel buffer.
// Thread safety: one thread at a time; a GL texture is deleted in whichever
// context of the cache's sharegroup is current when the last reference goes.
class CVTexture
{
public:
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    uint32_t GetGLName() const { return m_GLName; }
    uint32_t GetGLTarget() const { return m_GLTarget; }
    MTLTexture* GetMetalTexture() const { return m_MetalTexture; }
    CVPixelBuffer* GetPixelBuffer() const { return m_PixelBuffer; }

    static int GetLiveCount();

private:
    friend class CVTextureCache;
    CVTexture(CVPixelBuffer* buffer, uint32_t glName, uint32_t glTarget, MTLTexture* metalTexture);
    ~CVTexture();
    CVPixelBuffer* m_PixelBuffer;
    uint32_t m_GLName;
    uint32_t m_GLTarget;
    MTLTexture* m_MetalTexture;
    std::atomic<int> m_References{1};
};

// The texture cache over an OpenGL ES context or a Metal device. On this
// host the GL cache uploads the pixel buffer's contents into a texture of its
// own when the texture is made (GL_EXT_texture_format_BGRA8888 where the
// driver has it, else swizzled to RGBA): the memory is not shared, so later
// writes into the buffer are not seen.
// Thread safety: one thread at a time.
class CVTextureCache
{
public:
    // 0 and the cache, or a non-zero status and null (no context or device,
    // or creation told to fail).
    static int CreateGLES(EAGLContext* context, CVTextureCache** out);
    static int CreateMetal(MTLDevice* device, CVTextureCache** out);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // GL: target, internal format, format and type as the GL upload takes
    // them; plane 0 only. 0 and the texture, or a non-zero status and null.
    int CreateGLTextureFromImage(CVPixelBuffer* buffer, uint32_t target, int internalFormat, int width, int height,
        uint32_t format, uint32_t type, int plane, CVTexture** out);
    int CreateMetalTextureFromImage(
        CVPixelBuffer* buffer, int pixelFormat, int width, int height, int plane, CVTexture** out);
    // Lets go of what the cache keeps for textures already released.
    void Flush(uint64_t options);
    int GetFlushCount() const { return m_Flushes; }
    bool IsMetal() const { return m_Device != nullptr; }
    EAGLContext* GetContext() const { return m_Context; }

    static int GetLiveCount();
    // While set, CreateGLES and CreateMetal answer a failure status.
    static void SetCreateFailsForTesting(bool fails);
    // While set, texture creation answers a failure status.
    static void SetTextureCreateFailsForTesting(bool fails);

private:
    CVTextureCache(EAGLContext* context, MTLDevice* device);
    ~CVTextureCache();
    EAGLContext* m_Context;
    MTLDevice* m_Device;
    int m_Flushes = 0;
    std::atomic<int> m_References{1};
};

constexpr int kCVReturnError = -6660;
