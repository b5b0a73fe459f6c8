/*
 * Allocates, fills and frees the host memory behind a buffer, and counts the live ones in an
 * atomic that several threads may change at once.
 */
#include "Platform/Metal/MTLBuffer.h"

#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<int> s_LiveBuffers{0};
constexpr size_t kBufferAlignment = 16;
}

MTLBuffer* MTLBuffer::Create(const void* bytes, size_t length)
{
    return length != 0 ? new MTLBuffer(bytes, length) : nullptr;
}

MTLBuffer::MTLBuffer(const void* bytes, size_t length) : m_Length(length)
{
    // aligned_alloc takes a size that is a multiple of the alignment: a length of 20 becomes 35 /
    // 16 * 16 = 32.
    const size_t rounded = (length + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    m_Contents = std::aligned_alloc(kBufferAlignment, rounded);
    if (bytes != nullptr)
        std::memcpy(m_Contents, bytes, length);
    else
        std::memset(m_Contents, 0, rounded);
    s_LiveBuffers.fetch_add(1);
}

MTLBuffer::~MTLBuffer()
{
    std::free(m_Contents);
    s_LiveBuffers.fetch_sub(1);
}

int MTLBuffer::GetLiveCount()
{
    return s_LiveBuffers.load();
}
