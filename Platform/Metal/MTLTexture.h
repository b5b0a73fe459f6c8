#pragma once

#include <atomic>
#include <string>

// Texture types and pixel formats by the numbers the shell passes.
enum MTLTextureType
{
    kMTLTextureType2D = 2,
    kMTLTextureType2DMultisample = 4,
};
enum MTLPixelFormat
{
    kMTLPixelFormatBGRA8Unorm = 80,
    kMTLPixelFormatBGRA8Unorm_sRGB = 81,
    kMTLPixelFormatDepth32Float = 252,
    kMTLPixelFormatStencil8 = 253,
};

// What a texture is made from.
struct MTLTextureDescriptor
{
    int textureType = kMTLTextureType2D;
    int width = 1;
    int height = 1;
    int depth = 1;
    int pixelFormat = kMTLPixelFormatBGRA8Unorm;
    int arrayLength = 1;
    int mipmapLevelCount = 1;
    int sampleCount = 1;

    // A 2D descriptor of the size and format, with one level or a full chain.
    static MTLTextureDescriptor Texture2D(int pixelFormat, int width, int height, bool mipmapped);
};

// A texture of the recording layer: its descriptor and label are kept, no
// pixels are. Made with one reference, which the maker owns.
// Thread safety: Retain and Release from any thread; the rest one thread at a time.
class MTLTexture
{
public:
    static MTLTexture* Create(const MTLTextureDescriptor& descriptor);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRetainCount() const { return m_References.load(std::memory_order_relaxed); }

    const MTLTextureDescriptor& GetDescriptor() const { return m_Descriptor; }
    int GetWidth() const { return m_Descriptor.width; }
    int GetHeight() const { return m_Descriptor.height; }
    int GetPixelFormat() const { return m_Descriptor.pixelFormat; }
    int GetTextureType() const { return m_Descriptor.textureType; }
    int GetSampleCount() const { return m_Descriptor.sampleCount; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& GetLabel() const { return m_Label; }

    static int GetLiveCount();

private:
    explicit MTLTexture(const MTLTextureDescriptor& descriptor);
    ~MTLTexture();
    MTLTextureDescriptor m_Descriptor;
    std::string m_Label;
    std::atomic<int> m_References{1};
};
