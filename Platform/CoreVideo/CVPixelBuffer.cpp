/*
 * Makes reference-counted BGRA pixel buffers in host memory and counts those alive. Create checks
 * its arguments before it allocates, and the last Release deletes the buffer.
 */
#include "Platform/CoreVideo/CVPixelBuffer.h"

namespace
{
std::atomic<int> s_LiveBuffers{0};
std::atomic<bool> s_CreateFails{false};
}

int CVPixelBuffer::Create(
    int width, int height, uint32_t pixelFormat, const CVPixelBufferAttributes& attributes, CVPixelBuffer** out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (width <= 0 || height <= 0 || pixelFormat != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidArgument;
    if (s_CreateFails.load())
        return kCVReturnAllocationFailed;
    // The arguments win over the format and size in the caller's attributes, so the kept copy
    // describes the buffer really made.
    CVPixelBufferAttributes kept = attributes;
    kept.pixelFormat = pixelFormat;
    kept.width = width;
    kept.height = height;
    *out = new CVPixelBuffer(width, height, kept);
    return kCVReturnSuccess;
}

CVPixelBuffer::CVPixelBuffer(int width, int height, const CVPixelBufferAttributes& attributes)
    : m_Width(width), m_Height(height), m_Attributes(attributes), m_Pixels(size_t(width) * size_t(height) * 4)
{
    s_LiveBuffers.fetch_add(1);
}

CVPixelBuffer::~CVPixelBuffer()
{
    s_LiveBuffers.fetch_sub(1);
}

void CVPixelBuffer::Release()
{
    // fetch_sub gives the count before the decrement, so 1 marks the last reference; the
    // acquire-release order lets the deleting thread see what other threads wrote before their
    // releases.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int CVPixelBuffer::GetLiveCount()
{
    return s_LiveBuffers.load();
}

void CVPixelBuffer::SetCreateFailsForTesting(bool fails)
{
    s_CreateFails.store(fails);
}
