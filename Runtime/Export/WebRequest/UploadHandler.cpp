/*
 * Drops handler references and serves a private copy of the body through successive reads, each
 * continuing where the last one stopped.
 */
#include "Runtime/Export/WebRequest/UploadHandler.h"

#include <algorithm>
#include <cstring>

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KEMRA_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* body, uint32_t size)
{
    // Leaves m_Body null, which Read answers with -1 instead of 0.
    if (body == nullptr || size == 0)
        return;
    m_Body = static_cast<uint8_t*>(KEMRA_MALLOC(kMemWebRequest, size));
    std::memcpy(m_Body, body, size);
    m_Size = size;
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Body != nullptr)
        KEMRA_FREE(kMemWebRequest, m_Body);
}

int64_t UploadHandlerRaw::Read(void* destination, size_t elementSize, size_t elementCount)
{
    if (m_Body == nullptr || m_Size == 0)
        return -1;
    if (m_Position >= m_Size)
        return 0;
    const uint64_t wanted = (uint64_t)elementSize * elementCount;
    // With 10 bytes held, position 8 and 4 wanted, this copies 2, and the next call returns 0.
    const uint32_t count = (uint32_t)std::min<uint64_t>(m_Size - m_Position, wanted);
    std::memcpy(destination, m_Body + m_Position, count);
    m_Position += count;
    return count;
}
