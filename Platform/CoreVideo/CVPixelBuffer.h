#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// Pixel formats by their four-character codes.
constexpr uint32_t kCVPixelFormatType_32BGRA = 0x42475241; // 'BGRA'

// What a pixel buffer is made with: which API may wrap it as a texture.
struct CVPixelBufferAttributes
{
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    int width = 0;
    int height = 0;
    bool openGLESCompatible = false;
    bool metalCompatible = false;
    // An (empty) surface-properties dictionary was given.
    bool ioSurfaceProperties = false;
};

// A pixel buffer in host memory: rows of 32-bit BGRA pixels, top row first.
// Made with one reference, owned by the maker.
// Thread safety: Retain and Release from any thread; pixels one thread at a time.
class CVPixelBuffer
{
public:
    // 0 and the buffer, or a non-zero status (-6661 invalid argument, -6662
    // allocation failed) and null. Only 32BGRA is made.
    static int Create(int width, int height, uint32_t pixelFormat, const CVPixelBufferAttributes& attributes,
        CVPixelBuffer** out);

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRetainCount() const { return m_References.load(std::memory_order_relaxed); }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    uint32_t GetPixelFormat() const { return m_Attributes.pixelFormat; }
    const CVPixelBufferAttributes& GetAttributes() const { return m_Attributes; }
    size_t GetBytesPerRow() const { return size_t(m_Width) * 4; }
    uint8_t* GetBaseAddress() { return m_Pixels.data(); }
    const uint8_t* GetBaseAddress() const { return m_Pixels.data(); }

    static int GetLiveCount();
    // For tests of what callers do when no buffer can be made: while set,
    // Create answers the allocation failure.
    static void SetCreateFailsForTesting(bool fails);

private:
    CVPixelBuffer(int width, int height, const CVPixelBufferAttributes& attributes);
    ~CVPixelBuffer();
    int m_Width;
    int m_Height;
    CVPixelBufferAttributes m_Attributes;
    std::vector<uint8_t> m_Pixels;
    std::atomic<int> m_References{1};
};

constexpr int kCVReturnSuccess = 0;
constexpr int kCVReturnInvalidArgument = -6661;
constexpr int kCVReturnAllocationFailed = -6662;
